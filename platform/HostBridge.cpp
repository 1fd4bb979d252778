/*
 * Calls host functions by name: a table maps class name, method name and signature text to a
 * function, and a call runs only if its arguments fit the signature parsed at registration.
 * callBool, callString and callVoid all go through invoke, which finds the entry, checks the
 * arguments and runs the function. The first two parse the signature beforehand, so a method
 * declared with another result type is refused before it runs. A method must be registered before
 * it is called; otherwise the call logs a line and gives the neutral answer.
 */
#include "platform/HostBridge.h"

#include "engine/Log.h"

namespace platform {

// The extern declaration in the header gives this constant external linkage; a const at namespace
// scope would otherwise be private to this file.
const char* const kHostActivityClass = "morvane/studio/glimzo/HostActivity";

namespace {

// An array rather than a pointer, so that sizeof less 1 gives the length of the text, 18, without
// the closing null.
const char kStringType[] = "Ljava/lang/String;";

// Reads one type code at `pos`; advances `pos`. False for an unknown or unsupported type.
bool readType(const std::string& text, size_t& pos, HostBridge::Kind* kind, bool allowVoid) {
    if (pos >= text.size()) return false;
    char c = text[pos];
    if (c == 'Z') {
        *kind = HostBridge::Kind::Bool;
        ++pos;
        return true;
    }
    if (c == 'I') {
        *kind = HostBridge::Kind::Int;
        ++pos;
        return true;
    }
    if (c == 'V' && allowVoid) {
        *kind = HostBridge::Kind::Void;
        ++pos;
        return true;
    }
    // Compares at most 18 characters, so what follows the type does not matter and a type cut
    // short fails to match.
    if (c == 'L' && text.compare(pos, sizeof kStringType - 1, kStringType) == 0) {
        *kind = HostBridge::Kind::String;
        pos += sizeof kStringType - 1;
        return true;
    }
    return false;
}

// The variant must hold exactly the declared type: an int is not taken for Z, nor a bool for I.
bool argMatches(const HostArg& arg, HostBridge::Kind kind) {
    switch (kind) {
        case HostBridge::Kind::Bool: return std::holds_alternative<bool>(arg);
        case HostBridge::Kind::Int: return std::holds_alternative<int>(arg);
        case HostBridge::Kind::String: return std::holds_alternative<std::string>(arg);
        case HostBridge::Kind::Void: return false;
    }
    return false;
}

}  // namespace

HostBridge& HostBridge::instance() {
    static HostBridge bridge;
    return bridge;
}

// Walks the text once: "(IZ)V" gives the params Int and Bool, then the result Void. The result is
// built in a local, so a failed parse leaves `out` untouched.
bool HostBridge::parseSignature(const std::string& text, Signature* out) {
    Signature sig;
    size_t pos = 0;
    if (text.empty() || text[0] != '(') return false;
    ++pos;
    while (pos < text.size() && text[pos] != ')') {
        Kind kind;
        if (!readType(text, pos, &kind, false)) return false;
        sig.params.push_back(kind);
    }
    if (pos >= text.size()) return false;  // no ')'
    ++pos;
    // The result type must end the text, so "()ZZ" is refused.
    if (!readType(text, pos, &sig.result, true) || pos != text.size()) return false;
    if (out) *out = sig;
    return true;
}

bool HostBridge::registerMethod(const std::string& className, const std::string& method,
                                const std::string& signature, HostMethod function) {
    Signature sig;
    if (!parseSignature(signature, &sig) || !function) {
        engine::log("host: cannot register %s.%s%s: unreadable signature", className.c_str(), method.c_str(),
                    signature.c_str());
        return false;
    }
    // The signature text is part of the key, so overloads of one method name live side by side.
    methods_[Key{className, method, signature}] = Entry{sig, std::move(function)};
    return true;
}

void HostBridge::unregisterMethod(const std::string& className, const std::string& method,
                                  const std::string& signature) {
    methods_.erase(Key{className, method, signature});
}

void HostBridge::clear() { methods_.clear(); }

bool HostBridge::hasMethod(const std::string& className, const std::string& method,
                           const std::string& signature) const {
    return methods_.count(Key{className, method, signature}) != 0;
}

bool HostBridge::invoke(const std::string& className, const std::string& method, const std::string& signature,
                        const HostArgs& args, HostResult* out) {
    auto it = methods_.find(Key{className, method, signature});
    if (it == methods_.end()) {
        engine::log("host: no static method %s.%s%s", className.c_str(), method.c_str(), signature.c_str());
        return false;
    }
    // This refers into the map entry, so it is used only before the function runs, which may erase
    // that entry.
    const Signature& sig = it->second.signature;
    // The sizes are compared first, so the loop never indexes params past its end.
    bool ok = args.size() == sig.params.size();
    for (size_t i = 0; ok && i < args.size(); ++i) ok = argMatches(args[i], sig.params[i]);
    if (!ok) {
        engine::log("host: arguments do not match %s.%s%s; not called", className.c_str(), method.c_str(),
                    signature.c_str());
        return false;
    }
    // A copy, so that the method may unregister itself (or others) while it runs.
    HostMethod function = it->second.function;
    *out = function(args);
    return true;
}

bool HostBridge::callBool(const std::string& className, const std::string& method, const std::string& signature,
                          const HostArgs& args) {
    Signature sig;
    if (!parseSignature(signature, &sig) || sig.result != Kind::Bool) {
        engine::log("host: %s.%s%s is not a boolean query", className.c_str(), method.c_str(), signature.c_str());
        return false;
    }
    HostResult result;
    if (!invoke(className, method, signature, args, &result)) return false;
    // The function may return another type than its signature declares; get_if then gives null and
    // the answer is false, with no exception.
    const bool* value = std::get_if<bool>(&result);
    return value && *value;
}

std::string HostBridge::callString(const std::string& className, const std::string& method,
                                   const std::string& signature, const HostArgs& args) {
    Signature sig;
    if (!parseSignature(signature, &sig) || sig.result != Kind::String) {
        engine::log("host: %s.%s%s is not a text query", className.c_str(), method.c_str(), signature.c_str());
        return {};
    }
    HostResult result;
    if (!invoke(className, method, signature, args, &result)) return {};
    const std::string* value = std::get_if<std::string>(&result);
    return value ? *value : std::string();
}

void HostBridge::callVoid(const std::string& className, const std::string& method, const std::string& signature,
                          const HostArgs& args) {
    HostResult ignored;
    invoke(className, method, signature, args, &ignored);
}

}  // namespace platform
