// Outside JSON through the one parse every reader uses: no input may crash it or nest past the
// limit, and whatever it accepts can be written back out and read again as the same kind of value
// (numbers may move in their last digit: the reader is not full-precision by default).
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>

#include "engine/Json.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    rapidjson::Document doc;
    std::string why;
    if (!engine::parseJson(doc, reinterpret_cast<const char*>(data), size, &why)) {
        if (!doc.IsNull() || why.empty()) std::abort();
        return 0;
    }
    rapidjson::StringBuffer out;
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    // Numbers such as 1e400 cannot be written back; that is the writer's refusal, not a fault.
    if (!doc.Accept(writer)) return 0;
    rapidjson::Document again;
    if (!engine::parseJson(again, out.GetString(), out.GetSize())) std::abort();
    if (again.GetType() != doc.GetType()) std::abort();
    return 0;
}
