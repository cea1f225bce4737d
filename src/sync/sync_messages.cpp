/*
 * Translates sync requests and answers between structs and JSON for both ends of the exchange. A
 * request written by the client is checked field by field on the server, which gets either a
 * filled struct or a sentence of refusal; the answer then goes back to a forgiving client reader.
 * Both directions look members up through the same helpers, which treat a value that is not a map
 * as having no members. The credential is read separately from the rest of a request, so a server
 * needs both calls on the same object.
 */
#include "sync/sync_messages.h"

#include "base/json.h"
#include "sync/sync_error.h"

namespace medora {
namespace {

ValueMap credentialMap(const SyncCredential& credential) {
    ValueMap m;
    m.set("account", credential.account);
    m.set("device", credential.device);
    m.set("app", credential.app);
    return m;
}

// Gives null both for a missing member and for a value that is not a map, so callers can look into
// list items without checking their shape first.
const Value* member(const Value& object, std::string_view name) {
    return object.isMap() ? object.asMap().find(name) : nullptr;
}

// A member of the wrong type reads the same as a missing one. Readers that must tell the two apart
// call member() themselves, as readInitRequest does for "reset".
std::optional<std::string> textMember(const Value& object, std::string_view name) {
    const Value* v = member(object, name);
    if (v == nullptr || !v->isText()) return std::nullopt;
    return std::string(v->asText());
}

std::optional<int64_t> intMember(const Value& object, std::string_view name) {
    const Value* v = member(object, name);
    if (v == nullptr || !v->isInt()) return std::nullopt;
    return v->asInt();
}

// Only a JSON true counts: the number 1, the text "true" and a missing member all read as false.
bool isTrue(const Value* v) {
    return v != nullptr && v->isBool() && v->asBool();
}

// Capitals are refused because SyncCrypto::hex writes lowercase; accepting both would give one
// blinded key several spellings.
bool isLowerHex(std::string_view text, size_t length) {
    if (text.size() != length) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isAppId(std::string_view app) {
    if (app.empty() || app.size() > 64) return false;
    for (char c : app) {
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

// Checks form only, as no key is at hand. The length is tested first so that an oversized text is
// not decoded. The shortest blob that passes is 28 bytes, or 40 characters.
bool isSealedBlob(std::string_view blob, size_t maxChars) {
    if (blob.size() > maxChars) return false;
    std::optional<Bytes> bytes = SyncCrypto::fromBase64(blob);
    return bytes && bytes->size() >= kMinSealedBytes;
}

}  // namespace

bool isValidDeviceId(std::string_view id) {
    // Sixteen bytes through base64UrlNoFill give exactly 22 characters: five full groups make 20,
    // and the last byte adds two.
    if (id.size() < 22 || id.size() > 64) return false;
    for (char c : id) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string writeStateRequest(const SyncCredential& credential) {
    return writeJson(Value(credentialMap(credential)));
}

std::string writeInitRequest(const SyncCredential& credential, const InitRequest& init) {
    ValueMap m = credentialMap(credential);
    m.set("salt", init.salt);
    m.set("verifier", init.verifier);
    m.set("reset", init.reset);
    // Left out for the common setting. readInitRequest takes a missing "kdf" as that same setting,
    // so both ends agree.
    if (!init.kdf.isCommon()) m.set("kdf", init.kdf.toValue());
    return writeJson(Value(std::move(m)));
}

std::string writePullRequest(const SyncCredential& credential, int64_t since) {
    ValueMap m = credentialMap(credential);
    m.set("since", since);
    return writeJson(Value(std::move(m)));
}

// Does not split or limit the list. The caller must keep to kMaxPushItems, since readPushRequest
// refuses a longer push as a whole.
std::string writePushRequest(const SyncCredential& credential, const std::vector<PushItem>& items) {
    ValueList list;
    list.reserve(items.size());
    for (const PushItem& item : items) {
        ValueMap i;
        i.set("k", item.k);
        i.set("rev", item.rev);
        i.set("del", item.del);
        i.set("blob", item.blob);
        list.emplace_back(std::move(i));
    }
    ValueMap m = credentialMap(credential);
    m.set("items", std::move(list));
    return writeJson(Value(std::move(m)));
}

StateAnswer readStateAnswer(const Value& answer) {
    StateAnswer state;
    state.ready = isTrue(member(answer, "ready"));
    state.salt = textMember(answer, "salt").value_or("");
    state.verifier = textMember(answer, "verifier").value_or("");
    // Read only for a ready copy, so a bad "kdf" in an answer that is not ready does not throw,
    // and the default setting stays in place.
    if (state.ready) state.kdf = KdfParams::fromServiceAnswer(member(answer, "kdf"));
    return state;
}

PullAnswer readPullAnswer(const Value& answer) {
    PullAnswer pull;
    const Value* items = member(answer, "items");
    if (items != nullptr && items->isList()) {
        for (const Value& item : items->asList()) {
            const Value* blob = member(item, "blob");
            PulledItem pulled;
            // An item without a blob is kept with an empty one instead of being dropped, so the
            // list stays as long as the answer's. SyncCrypto::openBlob returns nothing for an
            // empty text.
            pulled.blob = blob == nullptr  ? ""
                          : blob->isText() ? std::string(blob->asText())
                                           : blob->toText();
            pulled.del = isTrue(member(item, "del"));
            pull.items.push_back(std::move(pulled));
        }
    }
    // Stays empty when missing or not an integer, so the caller can tell "not said" from 0.
    pull.seq = intMember(answer, "seq");
    pull.more = isTrue(member(answer, "more"));
    pull.verifier = textMember(answer, "verifier");
    return pull;
}

PushAnswer readPushAnswer(const Value& answer) {
    PushAnswer push;
    const Value* accepted = member(answer, "accepted");
    if (accepted != nullptr && accepted->isList()) {
        // Entries are taken as text whatever their type, so an odd one does not fail the whole
        // answer.
        for (const Value& k : accepted->asList()) push.accepted.push_back(k.toText());
    }
    push.seq = intMember(answer, "seq");
    push.refusedBelow = intMember(answer, "refusedBelow");
    return push;
}

// An "error" member of any type is shown as its text. Without one, status 503 gives "Sync failed
// (503)."
std::string errorMessageOf(const Value& answer, int status) {
    const Value* error = member(answer, "error");
    if (error != nullptr) return error->toText();
    return "Sync failed (" + std::to_string(status) + ").";
}

// Checks the fields in a fixed order and reports the first that fails. The account key is limited
// only in length, 1 to 256 bytes; the device and app ids must also keep to their alphabets.
Parsed<SyncCredential> readCredential(const Value& request) {
    if (!request.isMap())
        return Parsed<SyncCredential>::refused("The request is not a JSON object.");
    SyncCredential c;
    std::optional<std::string> account = textMember(request, "account");
    if (!account || account->empty() || account->size() > 256) {
        return Parsed<SyncCredential>::refused("The account key is missing.");
    }
    std::optional<std::string> device = textMember(request, "device");
    if (!device || !isValidDeviceId(*device)) {
        return Parsed<SyncCredential>::refused("The device id is missing or malformed.");
    }
    std::optional<std::string> app = textMember(request, "app");
    if (!app || !isAppId(*app))
        return Parsed<SyncCredential>::refused("The app id is missing or malformed.");
    c.account = std::move(*account);
    c.device = std::move(*device);
    c.app = std::move(*app);
    return c;
}

Parsed<InitRequest> readInitRequest(const Value& request) {
    InitRequest init;
    std::optional<std::string> salt = textMember(request, "salt");
    // Decoded only to check the size; the text itself is what gets stored in the struct. Sixteen
    // bytes are 24 characters, ending in "==".
    std::optional<Bytes> saltBytes = salt ? SyncCrypto::fromBase64(*salt) : std::nullopt;
    if (!saltBytes || saltBytes->size() != kSaltBytes) {
        return Parsed<InitRequest>::refused("The salt must be 16 bytes in Base64.");
    }
    std::optional<std::string> verifier = textMember(request, "verifier");
    if (!verifier || !isSealedBlob(*verifier, kMaxVerifierChars)) {
        return Parsed<InitRequest>::refused("The verifier is not a sealed blob.");
    }
    const Value* reset = member(request, "reset");
    // A missing "reset" means false, but a wrong type is refused, so that a mistyped value is not
    // quietly taken as false.
    if (reset != nullptr && !reset->isBool())
        return Parsed<InitRequest>::refused("\"reset\" must be true or false.");
    // Shares the client's limits on algorithm and iteration count. The SyncError is caught here
    // because its sentence is meant for a user turning sync on, while a server reader answers with
    // a refusal.
    try {
        init.kdf = KdfParams::fromServiceAnswer(member(request, "kdf"));
    } catch (const SyncError&) {
        return Parsed<InitRequest>::refused("The key derivation settings are not supported.");
    }
    init.salt = std::move(*salt);
    init.verifier = std::move(*verifier);
    init.reset = isTrue(reset);
    return init;
}

Parsed<int64_t> readPullRequest(const Value& request) {
    const Value* since = member(request, "since");
    // A missing "since" asks for everything from the start; a negative or non-integer one is
    // refused.
    if (since == nullptr) return int64_t{0};
    if (!since->isInt() || since->asInt() < 0) {
        return Parsed<int64_t>::refused("\"since\" must be a whole number of at least 0.");
    }
    return since->asInt();
}

// All or nothing: the first bad item refuses the whole push, so no partial list is returned. An
// empty list is accepted, and repeated keys are not looked for.
Parsed<std::vector<PushItem>> readPushRequest(const Value& request) {
    using Result = Parsed<std::vector<PushItem>>;
    const Value* items = member(request, "items");
    if (items == nullptr || !items->isList()) return Result::refused("\"items\" must be a list.");
    // Checked before the items are walked, so an overlong list costs no decoding.
    if (items->asList().size() > kMaxPushItems) {
        return Result::refused("A push holds at most 150 items.");
    }
    std::vector<PushItem> out;
    out.reserve(items->asList().size());
    for (const Value& item : items->asList()) {
        PushItem p;
        std::optional<std::string> k = textMember(item, "k");
        if (!k || !isLowerHex(*k, 64))
            return Result::refused("An item's \"k\" is not a blinded key.");
        std::optional<int64_t> rev = intMember(item, "rev");
        if (!rev || *rev < 0)
            return Result::refused("An item's \"rev\" must be a whole number of at least 0.");
        const Value* del = member(item, "del");
        if (del == nullptr || !del->isBool())
            return Result::refused("An item's \"del\" must be true or false.");
        // Deletions need a sealed blob as well; "del" does not excuse an item from this check.
        std::optional<std::string> blob = textMember(item, "blob");
        // The size is tested apart from the form, which isSealedBlob checks next, so that the
        // refusal can name the real reason. The limit counts Base64 characters: 1048576 of them
        // hold at most 786432 bytes.
        if (!blob || blob->size() > kMaxBlobChars) {
            return Result::refused("An item's blob is missing or larger than 1 MiB.");
        }
        if (!isSealedBlob(*blob, kMaxBlobChars))
            return Result::refused("An item's blob is not a sealed blob.");
        p.k = std::move(*k);
        p.rev = *rev;
        p.del = del->asBool();
        p.blob = std::move(*blob);
        out.push_back(std::move(p));
    }
    return out;
}

// Readiness follows from whether a state is given, not from its own "ready" field. Unlike
// writeInitRequest, this names the key derivation even when it is the common one.
std::string writeStateAnswer(const std::optional<StateAnswer>& state) {
    ValueMap m;
    m.set("ready", state.has_value());
    if (state) {
        m.set("salt", state->salt);
        m.set("verifier", state->verifier);
        m.set("kdf", state->kdf.toValue());
    }
    return writeJson(Value(std::move(m)));
}

std::string writePullAnswer(const std::vector<PulledItem>& items, int64_t seq, bool more,
                            const std::string& verifier) {
    // Pages reach megabytes; building them as text skips a tree of values per item.
    std::string out = "{\"items\":[";
    size_t size = 64 + verifier.size();
    // The fixed text around a blob, with its quotes, comma and "del", takes at most 24 characters,
    // so 32 per item leaves room and the string need not grow while the items are added.
    for (const PulledItem& item : items) size += item.blob.size() + 32;
    out.reserve(size);
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += "{\"blob\":";
        writeJson(Value(items[i].blob), out);  // Base64 needs no escapes, but stay general
        out += items[i].del ? ",\"del\":true}" : ",\"del\":false}";
    }
    out += "],\"seq\":";
    out += std::to_string(seq);
    out += more ? ",\"more\":true,\"verifier\":" : ",\"more\":false,\"verifier\":";
    writeJson(Value(verifier), out);
    out += '}';
    return out;
}

std::string writePushAnswer(const std::vector<std::string>& accepted, int64_t seq,
                            std::optional<int64_t> refusedBelow) {
    ValueList list;
    list.reserve(accepted.size());
    for (const std::string& k : accepted) list.emplace_back(k);
    ValueMap m;
    m.set("accepted", std::move(list));
    m.set("seq", seq);
    // Written only when there is a value, so that the client's reader sees its absence as nothing
    // refused for age.
    if (refusedBelow) m.set("refusedBelow", *refusedBelow);
    return writeJson(Value(std::move(m)));
}

std::string writeErrorAnswer(std::string_view sentence) {
    ValueMap m;
    m.set("error", sentence);
    return writeJson(Value(std::move(m)));
}

}  // namespace medora
