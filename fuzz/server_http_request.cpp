// The network layer's request reader: whatever bytes a client sends, in whatever pieces, it reads
// one request within the limits or refuses with one of the statuses a connection answers, and
// what it reads keeps the limits (header count, body size).
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "server/HttpNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::fuzzSetUp();
    if (size == 0) return 0;
    // The first byte sets the size of the pieces the parser is handed (1 to 256 bytes); small
    // limits let short inputs reach them.
    const size_t piece = static_cast<size_t>(data[0]) + 1;
    const std::string bytes = fuzz::text(data + 1, size - 1);
    glimzo::server::HttpLimits limits;
    limits.maxHeadBytes = 1024;
    limits.maxHeaderCount = 16;
    limits.maxBodyBytes = 2048;

    glimzo::server::HttpRequest request;
    int refusal = -1;
    if (glimzo::server::parseRequest(bytes, limits, piece, &request, &refusal)) {
        if (request.method.empty() || request.headers.size() > limits.maxHeaderCount ||
            request.body.size() > limits.maxBodyBytes)
            std::abort();
        request.header("Host");
        request.param("cmd");
    } else if (refusal != 0 && refusal != 400 && refusal != 413 && refusal != 414 && refusal != 431) {
        std::abort();
    }
    return 0;
}
