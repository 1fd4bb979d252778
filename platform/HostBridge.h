// The bridge to the host application's platform side: static methods of host classes, looked up
// by class name, method name and method signature (platform notation, e.g. "(Ljava/lang/String;)Z").
// The host registers its methods at start-up; the game's NativeAdapter calls them. A missing
// method makes a query answer false (or empty) and a command do nothing, with a log line.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

namespace platform {

// The host activity class whose static methods the game calls.
extern const char* const kHostActivityClass;

// Arguments and results. Signature codes: "Z" bool, "I" int, "Ljava/lang/String;" text, "V" none.
using HostArg = std::variant<bool, int, std::string>;
using HostArgs = std::vector<HostArg>;
using HostResult = std::variant<std::monostate, bool, int, std::string>;
using HostMethod = std::function<HostResult(const HostArgs& args)>;

// Main thread only, like every caller of the host's methods.
class HostBridge {
public:
    enum class Kind { Void, Bool, Int, String };
    struct Signature {
        std::vector<Kind> params;
        Kind result = Kind::Void;
    };

    static HostBridge& instance();

    // Reads a signature such as "(Ljava/lang/String;Z)V"; false for a malformed one or one with a
    // type the bridge cannot pass.
    static bool parseSignature(const std::string& text, Signature* out);

    // Makes a static method callable; replaces one with the same class, name and signature.
    // False (and nothing registered) when the signature cannot be read.
    bool registerMethod(const std::string& className, const std::string& method, const std::string& signature,
                        HostMethod function);
    void unregisterMethod(const std::string& className, const std::string& method, const std::string& signature);
    // Forgets every method (tests).
    void clear();
    bool hasMethod(const std::string& className, const std::string& method, const std::string& signature) const;

    // Calls a method returning "Z". False when it is missing, the signature does not return a
    // boolean, or the arguments do not match the signature.
    bool callBool(const std::string& className, const std::string& method, const std::string& signature,
                  const HostArgs& args = {});
    // Calls a method returning "Ljava/lang/String;"; empty in the same failure cases.
    std::string callString(const std::string& className, const std::string& method,
                           const std::string& signature, const HostArgs& args = {});
    // Calls a method for its effect (any result is dropped); does nothing when it cannot be called.
    void callVoid(const std::string& className, const std::string& method, const std::string& signature,
                  const HostArgs& args = {});

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    struct Entry {
        Signature signature;
        HostMethod function;
    };
    // Finds the method and checks the arguments; on success `out` holds its result.
    bool invoke(const std::string& className, const std::string& method, const std::string& signature,
                const HostArgs& args, HostResult* out);

    std::map<Key, Entry> methods_;
};

}  // namespace platform
