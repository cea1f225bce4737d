/*
 * Turns one request body into one answer for the sync endpoints. The checks in handle() run in a
 * fixed order (endpoint, size, JSON, account key, rate, credential), and the first to fail decides
 * the status. Each endpoint then reads its own fields from the same parsed JSON, asks the storage
 * and writes the answer. Accounts and copies live in the storage, which is held by reference and
 * must outlive the service.
 */
#include "sync_service.h"

#include "base/json.h"

namespace medora {
namespace {

ServiceAnswer refuse(int status, std::string_view sentence) {
    return {status, writeErrorAnswer(sentence)};
}

constexpr std::string_view kNoCopy = "Sync is not set up for this business yet.";

}  // namespace

std::string newAccountKey() {
    return SyncCrypto::base64UrlNoFill(SyncCrypto::randomBytes(32));
}

KeyHash accountKeyHash(std::string_view key) {
    // Hashes the key's text as sent, not the 32 bytes it encodes, so whoever stores a hash must
    // take it over the same text.
    return SyncCrypto::sha256(key);
}

SyncService::SyncService(SyncStorage& storage, ServiceLimits limits, Clock nowMillis)
    : storage_(storage),
      limits_(limits),
      now_(std::move(nowMillis)),
      rate_(limits.requestsPerSecond, limits.requestBurst) {}

ServiceAnswer SyncService::handle(std::string_view endpoint, std::string_view body) {
    if (endpoint != "state" && endpoint != "init" && endpoint != "pull" && endpoint != "push") {
        return refuse(404, "Not found.");
    }
    // Checked before parsing, so an oversized body costs no JSON work.
    if (body.size() > limits_.maxBodyBytes) return refuse(413, "The request is larger than 8 MiB.");
    std::optional<Value> request = readJson(body);
    if (!request || !request->isMap()) return refuse(400, "The request is not a JSON object.");

    const Value* account = request->asMap().find("account");
    if (account == nullptr || !account->isText() || account->asText().empty()) {
        return refuse(401, "The account key is missing.");
    }
    std::optional<int64_t> accountId = storage_.accountByKeyHash(accountKeyHash(account->asText()));
    if (!accountId) return refuse(401, "The account key is not valid.");
    // The limiter counts per account id, so it can run only after the key is resolved; a request
    // with an unknown key uses up no account's allowance.
    if (!rate_.admit(*accountId, now_()))
        return refuse(429, "Too many requests. Try again in a minute.");

    Parsed<SyncCredential> credential = readCredential(*request);
    if (!credential) return refuse(400, credential.error());
    const BusinessRef business{*accountId, credential->app};

    if (endpoint == "state") {
        std::optional<CloudCopy> copy = storage_.cloudCopy(business);
        // Having no copy yet is a normal state here and answers 200, while pull and push answer
        // 409 for it.
        if (!copy) return {200, writeStateAnswer(std::nullopt)};
        return {200, writeStateAnswer(StateAnswer{true, copy->salt, copy->verifier, copy->kdf})};
    }
    if (endpoint == "init") {
        Parsed<InitRequest> init = readInitRequest(*request);
        if (!init) return refuse(400, init.error());
        InitOutcome outcome = storage_.initCopy(business, {init->salt, init->verifier, init->kdf},
                                                init->reset, now_());
        if (outcome == InitOutcome::AlreadyExists) {
            return refuse(409, "A cloud copy exists already. Turn sync on again to join it.");
        }
        return {200, "{}"};
    }
    if (endpoint == "pull") {
        Parsed<int64_t> since = readPullRequest(*request);
        if (!since) return refuse(400, since.error());
        std::optional<PullPage> page = storage_.pull(business, *since, limits_.pageSize);
        if (!page) return refuse(409, kNoCopy);
        return {200, writePullAnswer(page->items, page->seq, page->more, page->verifier)};
    }
    // Just "push" is left at this point, since the first check turned away unknown endpoints.
    Parsed<std::vector<PushItem>> items = readPushRequest(*request);
    if (!items) return refuse(400, items.error());
    std::optional<PushOutcome> pushed = storage_.push(business, credential->device, *items, now_());
    if (!pushed) return refuse(409, kNoCopy);
    return {200, writePushAnswer(pushed->accepted, pushed->seq, pushed->refusedBelow)};
}

}  // namespace medora
