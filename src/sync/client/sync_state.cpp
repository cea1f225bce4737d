/*
 * Converts a SyncState to JSON text and back. Reading is lenient: a member that is missing or of
 * the wrong type is skipped, so the field keeps its default and the rest still loads. Writing
 * leaves out most members that are false, zero or unset. The two functions share the member names
 * as plain literals, so a renamed member must change in both.
 */
#include "sync/client/sync_state.h"

#include <algorithm>
#include <cmath>

#include "base/json.h"

namespace medora {

SyncState SyncState::fromJson(std::string_view text) {
    SyncState state;
    std::optional<Value> parsed = readJson(text);
    // Text that does not parse, or is not a map, yields a default state rather than an error.
    if (!parsed || !parsed->isMap()) return state;
    const ValueMap& m = parsed->asMap();
    auto text_ = [&](std::string_view name) -> std::optional<std::string> {
        const Value* v = m.find(name);
        if (v && v->isText()) return std::string(v->asText());
        return std::nullopt;
    };
    auto integer = [&](std::string_view name) -> std::optional<int64_t> {
        const Value* v = m.find(name);
        if (v && v->isInt()) return v->asInt();
        // The bound stays below 2^63 (about 9.22e18), so the cast cannot overflow; NaN fails the
        // comparison too. Fractions are cut off: 12.7 becomes 12.
        if (v && v->isReal() && std::fabs(v->asReal()) < 9.0e18)
            return static_cast<int64_t>(v->asReal());
        return std::nullopt;
    };
    if (const Value* on = m.find("on"); on && on->isBool()) state.on = on->asBool();
    state.verifier = text_("v");
    state.cursor = integer("cursor");
    if (const Value* shadow = m.find("shadow"); shadow && shadow->isMap()) {
        state.shadow.reserve(shadow->asMap().size());
        for (const auto& [key, digest] : shadow->asMap())
            if (digest.isText()) state.shadow.set(key, digest);
    }
    if (const Value* adopt = m.find("adopt"); adopt && adopt->isList()) {
        // Set even for an empty list, so toJson writes the empty list again instead of dropping
        // it.
        state.hasAdopt = true;
        for (const Value& key : adopt->asList())
            state.adopt.push_back(key.isText() ? std::string(key.asText()) : key.toText());
    }
    if (const Value* joined = m.find("joined"); joined && joined->isBool())
        state.joined = joined->asBool();
    state.last = integer("last");
    state.error = text_("error");
    // A negative number counts as 0, which toJson omits.
    state.revision = std::max<int64_t>(0, integer("rev").value_or(0));
    if (const Value* aside = m.find("aside"); aside && aside->isList())
        for (const Value& table : aside->asList())
            if (table.isText()) state.aside.emplace_back(table.asText());
    state.unreadable = std::max<int64_t>(0, integer("unreadable").value_or(0));
    if (const Value* ack = m.find("ack"); ack && ack->isMap()) state.ack = ack->asMap();
    if (const Value* prior = m.find("prior"); prior && prior->isMap()) {
        state.hasPrior = true;
        for (const auto& [key, digest] : prior->asMap())
            if (digest.isText()) state.prior.set(key, digest);
    }
    // toJson does not write "k" and "m", so both are gone from the text once the state is written
    // again.
    state.legacyContentKey = text_("k");
    state.legacyBlindingKey = text_("m");
    return state;
}

std::string SyncState::toJson() const {
    ValueMap m;
    if (on) m.set("on", true);
    if (verifier) m.set("v", *verifier);
    if (cursor) m.set("cursor", *cursor);
    // While sync is on, an empty shadow is written as well.
    if (on || !shadow.empty()) m.set("shadow", shadow);
    if (hasAdopt || !adopt.empty()) {
        ValueList list;
        for (const std::string& key : adopt) list.emplace_back(key);
        m.set("adopt", std::move(list));
    }
    if (joined) m.set("joined", true);
    if (last) m.set("last", *last);
    if (error) m.set("error", *error);
    if (revision > 0) m.set("rev", revision);
    if (!aside.empty()) {
        ValueList list;
        for (const std::string& table : aside) list.emplace_back(table);
        m.set("aside", std::move(list));
    }
    if (unreadable > 0) m.set("unreadable", unreadable);
    if (ack) m.set("ack", *ack);
    if (hasPrior) m.set("prior", prior);
    return writeJson(Value(std::move(m)));
}

}  // namespace medora
