/*
 * Answers sync requests in process, so client code can run whole exchanges without a network. Each
 * post is parsed, logged in `requests`, offered to `intercept` and then dispatched on the last
 * segment of the URL. The endpoints share `state`, `items` and `seq`: init replaces the first and
 * empties the second, push numbers what it stores, and pull reads it back in that order. These
 * members are public so that a test can prepare a cloud copy, plant items or look at what was sent
 * between calls.
 */
#pragma once
// A sync service in memory behind the HttpClient interface: one current item per blinded key,
// sequence numbers without gaps, pages of a chosen size. Tests break it on purpose (down,
// refusing pushes, answering errors, forgetting its latest changes).

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/json.h"
#include "platform/http_client.h"
#include "sync/sync_crypto.h"
#include "sync/sync_messages.h"

namespace medora::testing {

class FakeSyncService : public HttpClient {
public:
    struct Item {
        std::string k;
        int64_t rev = 0;
        bool del = false;
        std::string blob;
        int64_t seq = 0;
    };
    struct Request {
        std::string endpoint;
        Value body;
    };

    HttpResponse post(const std::string& url, const std::string& body,
                      std::chrono::milliseconds) override {
        // Thrown before the request is logged, so count() does not see calls made while the
        // service is down.
        if (down) throw HttpError("connection refused");
        std::string endpoint = url.substr(url.rfind('/') + 1);
        Value request = readJson(body).value_or(Value());
        requests.push_back({endpoint, request});
        // Runs after logging, so an intercepted request still counts. A nullopt result lets the
        // normal handling go on.
        if (intercept)
            if (std::optional<HttpResponse> r = intercept(endpoint, request)) return *r;
        if (endpoint == "state") return ok(writeStateAnswer(state));
        if (endpoint == "init") {
            Parsed<InitRequest> init = readInitRequest(request);
            if (!init) return {400, writeErrorAnswer(init.error())};
            if (state && !init->reset) return {409, writeErrorAnswer("exists")};
            state = StateAnswer{true, init->salt, init->verifier, init->kdf};
            // `seq` keeps its value, so items pushed after a reset are numbered above those from
            // before it.
            items.clear();
            return ok("{}");
        }
        if (endpoint == "pull") {
            int64_t since = request.asMap().get("since").asInt();
            std::vector<PulledItem> page;
            int64_t last = since;
            bool more = false;
            for (const Item& item : ordered()) {
                if (item.seq <= since) continue;
                // Tested before adding, so `more` is set only when a further item exists. With
                // pageSize 2, two new items give one final page; a third gives more = true and
                // `last` at the second.
                if (page.size() == pageSize) {
                    more = true;
                    break;
                }
                page.push_back({item.blob, item.del});
                last = item.seq;
            }
            // An unfinished page answers the number of its last item, where the next pull resumes.
            // A final page answers `seq`, which after rollBackTo can be lower than `since`.
            return ok(writePullAnswer(page, more ? last : seq, more, state ? state->verifier : ""));
        }
        if (endpoint == "push") {
            Parsed<std::vector<PushItem>> pushed = readPushRequest(request);
            if (!pushed) return {400, writeErrorAnswer(pushed.error())};
            std::vector<std::string> accepted;
            for (const PushItem& p : *pushed) {
                if (refuse.count(p.k)) continue;
                // Replaces the stored item without comparing revisions and moves it to the end of
                // the order: pushing a, b, a leaves b at 2 and a at 3. A refused key uses up no
                // number.
                items[p.k] = Item{p.k, p.rev, p.del, p.blob, ++seq};
                accepted.push_back(p.k);
            }
            return ok(writePushAnswer(accepted, seq));
        }
        return {404, writeErrorAnswer("no such endpoint")};
    }
    HttpResponse get(const std::string&, std::chrono::milliseconds) override { return {404, ""}; }

    std::vector<Item> ordered() const {
        std::vector<Item> out;
        for (const auto& [k, item] : items) out.push_back(item);
        std::sort(out.begin(), out.end(),
                  [](const Item& a, const Item& b) { return a.seq < b.seq; });
        return out;
    }
    size_t count(const std::string& endpoint) const {
        size_t n = 0;
        for (const Request& r : requests) n += r.endpoint == endpoint;
        return n;
    }
    // As after an old backup was put back: the items after `keepUpTo` are gone.
    void rollBackTo(int64_t keepUpTo) {
        // Earlier versions are not kept: a key pushed at 3 and again at 7 disappears altogether on
        // rollBackTo(5).
        std::erase_if(items, [&](const auto& entry) { return entry.second.seq > keepUpTo; });
        seq = keepUpTo;
    }

    std::optional<StateAnswer> state;
    std::map<std::string, Item> items;
    int64_t seq = 0;
    // Must be at least 1; with 0 a pull that has items left would answer an empty page with `more`
    // set and never advance.
    size_t pageSize = 500;
    bool down = false;
    std::set<std::string> refuse;  // blinded keys whose pushes are refused
    std::function<std::optional<HttpResponse>(const std::string&, const Value&)> intercept;
    std::vector<Request> requests;

private:
    static HttpResponse ok(std::string body) { return {200, std::move(body)}; }
};

}  // namespace medora::testing
