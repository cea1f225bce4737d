/*
 * Turns stored values into display text and reads loosely written numbers and dates back from
 * text. Field display starts in formatFieldValue, which looks up the field's type in the
 * definition and hands the value to the number, money or date formatter. A reference field goes
 * through recordTitle, which calls formatFieldValue again on the record it points to. Money takes
 * its symbol and decimals from the store's settings at each call. The parsers try the plainest
 * shape first, then looser ones, and answer unreadable text with NaN or an empty optional.
 */
#include "app/formatting.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "l10n/translate.h"
#include "store/record_store.h"

namespace medora {

namespace {

const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Puts a comma wherever the digits still to come are a multiple of three, so "1234567" becomes
// "1,234,567". Expects bare digits: a sign would be counted as one.
std::string groupThousands(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// Whether the text holds a letter of a right-to-left script: Hebrew, Arabic, Syriac, Thaana,
// N'Ko and their presentation forms.
bool hasRightToLeftLetter(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // ASCII lies outside the ranges tested below, and a sequence cut short by the end of the
        // text must not be read past it; both cases move on by one byte.
        if (length == 1 || i + length > text.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload bits: 0x1F, 0x0F or 0x07 for two, three or four
        // bytes. Each following byte adds six more.
        char32_t cp = lead & (0x7F >> length);
        for (size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        i += length;
        if ((cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) ||
            (cp >= 0xFE70 && cp <= 0xFEFF) || (cp >= 0x10800 && cp <= 0x10FFF) ||
            (cp >= 0x1E800 && cp <= 0x1EFFF))
            return true;
    }
    return false;
}

// Without the isfinite test infinity would count as whole, since floor leaves it unchanged.
bool isIntegral(double v) {
    return std::isfinite(v) && std::floor(v) == v;
}

}  // namespace

std::string formatNumber(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    if (decimals < 0) decimals = 0;
    // Rounding works on the magnitude and the sign is put back from v, so both signs round alike:
    // 0.125 and -0.125 at two decimals give 0.13 and -0.13.
    const double a = std::fabs(v);
    // Whole amounts (most money) need no rounding: lists and reports format thousands of them.
    if (a < 1e15 && a == std::trunc(a)) {
        // Below 1e15 the value fits int64_t and has at most 15 digits, so this buffer is large
        // enough. 1500 with two decimals gives "1,500.00".
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, static_cast<int64_t>(a)).ptr;
        std::string out = v < 0 ? "-" : "";
        out += groupThousands(std::string_view(digits, static_cast<size_t>(end - digits)));
        if (decimals > 0) {
            out += '.';
            out.append(static_cast<size_t>(decimals), '0');
        }
        return out;
    }
    // Forty digits beyond the last kept one are exact enough to tell a true tie (which rounds
    // away from zero) from a value just below it, such as 2.675.
    char buf[512];
    // The largest double has 309 integer digits; with two decimals the point and 42 more digits
    // make 352 characters. Raising decimals must keep this sum within the buffer.
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals + 40);
    std::string s(buf, res.ptr);
    size_t point = s.find('.');
    std::string intDigits = s.substr(0, point);
    std::string frac = s.substr(point + 1, static_cast<size_t>(decimals));
    // At least 40 decimals were printed, so a point and a digit after the last kept one exist. For
    // 2.675 at two decimals that digit is 4 (2.67499...), which leaves 2.67.
    bool roundUp = s[point + 1 + static_cast<size_t>(decimals)] >= '5';
    if (roundUp) {
        // Integer and fraction digits are joined so that a carry can cross the point. 999.999 at
        // two decimals: "99999" turns into "00000", a leading 1 makes "100000", and the split
        // gives "1000" and "00".
        std::string all = intDigits + frac;
        int i = static_cast<int>(all.size()) - 1;
        for (; i >= 0; --i) {
            if (all[static_cast<size_t>(i)] == '9') {
                all[static_cast<size_t>(i)] = '0';
            } else {
                ++all[static_cast<size_t>(i)];
                break;
            }
        }
        if (i < 0) all.insert(all.begin(), '1');
        intDigits = all.substr(0, all.size() - frac.size());
        frac = all.substr(all.size() - frac.size());
    }
    std::string out = v < 0 ? "-" : "";
    out += groupThousands(intDigits);
    if (decimals > 0) {
        out += '.';
        out += frac;
    }
    return out;
}

// With symbol "$" and two decimals, -1234.5 becomes "$ -1,234.50": the minus stays with the
// digits, after the symbol.
std::string formatMoney(const MoneyFormat& money, double v) {
    std::string number = formatNumber(v, money.decimals);
    // After a right-to-left symbol (ر.س) the bidirectional algorithm would set the minus after
    // the digits; a left-to-right mark in front keeps the sign with the number it belongs to.
    if (number.starts_with('-') && hasRightToLeftLetter(money.symbol)) number.insert(0, "\u200E");
    return money.symbol + " " + number;
}

std::string formatDate(const std::optional<Date>& date) {
    if (!date) return {};
    char buf[32];
    // A month outside 1 to 12 falls back to January, which keeps the index inside kMonths.
    int month = date->month >= 1 && date->month <= 12 ? date->month : 1;
    std::snprintf(buf, sizeof buf, "%02d %s %d", date->day, kMonths[month - 1], date->year);
    return buf;
}

// Zero padding makes the keys of four-digit years sort as text in date order.
std::string dateKey(const Date& date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buf;
}

MoneyFormat moneyFormatFrom(const ValueMap& settings, const std::string& defaultCurrency) {
    MoneyFormat m;
    const Value* currency = settings.find("currency");
    m.symbol = currency && !currency->isNull() ? currency->toText() : defaultCurrency;
    const Value& decimals = settings.get("decimals");
    // Only the number 2 gives two decimals; an absent setting, any other number or the text "2"
    // gives none.
    m.decimals = decimals.isNumber() && decimals.asNumber() == 2 ? 2 : 0;
    return m;
}

double parseLenientNumber(std::string_view text) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::string_view t = trimView(text);
    if (t.empty()) return nan;
    // Plain whole numbers, most cells of a numeric column, read directly.
    if (t.size() <= 15 && std::all_of(t.begin(), t.end(), isDigit)) {
        // Fifteen digits stay below 2^53, so the conversion to double is exact.
        int64_t v = 0;
        for (char c : t) v = v * 10 + (c - '0');
        return static_cast<double>(v);
    }
    // Parentheses around the whole text mark a negative amount, as in accounting. This must be
    // noted before the filter below drops them.
    bool wrapped = t.size() >= 2 && t.front() == '(' && t.back() == ')' &&
                   t.substr(1, t.size() - 2).find_first_of("\r\n") == std::string_view::npos;
    std::string s;
    for (char c : t)
        if (isDigit(c) || c == '.' || c == ',' || c == '+' || c == '-') s += c;
    if (s.empty()) return nan;
    size_t lastComma = s.rfind(','), lastDot = s.rfind('.');
    auto removeAll = [](std::string& str, char c) { std::erase(str, c); };
    if (lastComma != std::string::npos && lastDot != std::string::npos) {
        // With both marks present the later one is the decimal mark: "1,234.56" and "1.234,56"
        // both give 1234.56.
        if (lastComma < lastDot) {
            removeAll(s, ',');
        } else {
            // Only the first comma turns into a point; any later one makes it no number.
            removeAll(s, '.');
            s[s.find(',')] = '.';
        }
    } else if (lastComma != std::string::npos) {
        size_t first = s.find(',');
        // A single comma with at most two digits after it is a decimal comma, so "12,5" is 12.5;
        // "1,234" and "1,234,567" are read as grouped.
        if (first == lastComma && s.size() - first - 1 <= 2) {
            s[first] = '.';
        } else {
            removeAll(s, ',');
        }
    }
    // ^[+-]?(\d+\.?\d*|\.\d+)$
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t intStart = i;
    while (i < s.size() && isDigit(s[i])) ++i;
    bool hasInt = i > intStart;
    if (i < s.size() && s[i] == '.') {
        ++i;
        size_t fracStart = i;
        while (i < s.size() && isDigit(s[i])) ++i;
        if (!hasInt && i == fracStart) return nan;
    } else if (!hasInt) {
        return nan;
    }
    // Leftover characters, such as the second point of "1.2.3" or the inner minus of "5-3", make
    // the text no number.
    if (i != s.size()) return nan;
    std::optional<double> v = parseDecimal(s);
    if (!v || std::isinf(*v) || std::isnan(*v)) return nan;
    double r = *v;
    // "(500)" becomes -500, while "(-500)" is negative already and must not flip back.
    if (wrapped && !std::signbit(r)) r = -r;
    return r;
}

namespace {

// Besides ASCII white space this accepts the no-break space, which is the two bytes C2 A0 in
// UTF-8; i must be on the first of them.
bool isBlank(std::string_view s, size_t i) {
    char c = s[i];
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' ||
           (static_cast<unsigned char>(c) == 0xC2 && i + 1 < s.size() &&
            static_cast<unsigned char>(s[i + 1]) == 0xA0);
}

// Reads min..max digits at pos (greedy); -1 when fewer than min.
int readDigits(std::string_view s, size_t& pos, size_t minDigits, size_t maxDigits) {
    // On failure pos returns to where it was. No sign is read, so -1 cannot be mistaken for a
    // value.
    size_t start = pos;
    int v = 0;
    while (pos < s.size() && pos - start < maxDigits && isDigit(s[pos]))
        v = v * 10 + (s[pos++] - '0');
    if (pos - start < minDigits) {
        pos = start;
        return -1;
    }
    return v;
}

std::optional<Date> accept(int y, int m, int d) {
    if (y < 1000 || y > 9999 || !isValidDate(y, m, d)) return std::nullopt;
    return Date{y, m, d};
}

// True when the rest is empty, or starts with one of the allowed lead characters.
bool restAllowed(std::string_view s, size_t pos, bool allowT) {
    // The end must be tested first, since the later tests read s[pos].
    if (pos == s.size()) return true;
    if (allowT && s[pos] == 'T') return true;
    return isBlank(s, pos);
}

bool isSep(char c, std::string_view seps) {
    return seps.find(c) != std::string_view::npos;
}

}  // namespace

// Tries the shapes in order, each from the start of the text. Once a numeric shape matches as a
// whole its answer is final, even when accept rejects the date; only a mismatch of shape leads to
// the next attempt.
std::optional<Date> parseLenientDate(std::string_view text) {
    std::string_view s = trimView(text);
    if (s.empty()) return std::nullopt;
    size_t p = 0;
    // 2024-03-05, optionally followed by a time.
    if (int y = readDigits(s, p, 4, 4); y >= 0 && p < s.size() && s[p] == '-') {
        ++p;
        int m = readDigits(s, p, 1, 2);
        if (m >= 0 && p < s.size() && s[p] == '-') {
            ++p;
            int d = readDigits(s, p, 1, 2);
            if (d >= 0 && restAllowed(s, p, true)) return accept(y, m, d);
        }
    }
    // 03/04/2024, 3-4-24, 03.04.2024: day first unless the second number cannot be a month.
    p = 0;
    if (int a = readDigits(s, p, 1, 2); a >= 0 && p < s.size() && isSep(s[p], "/-.")) {
        ++p;
        int b = readDigits(s, p, 1, 2);
        if (b >= 0 && p < s.size() && isSep(s[p], "/-.")) {
            ++p;
            int y = readDigits(s, p, 2, 4);
            if (y >= 0 && restAllowed(s, p, false)) {
                int day = a, month = b;
                // "03/04/2024" stays 3 April, while "03/25/2024" is swapped to 25 March.
                if (b > 12 && a <= 12) std::swap(day, month);
                // Two-digit years belong to this century: "3-4-24" means 2024. A three-digit year
                // passes through and is rejected by accept.
                if (y <= 99) y += 2000;
                return accept(y, month, day);
            }
        }
    }
    // 2024/03/05, 2024.03.05
    p = 0;
    if (int y = readDigits(s, p, 4, 4); y >= 0 && p < s.size() && isSep(s[p], "/.")) {
        ++p;
        int m = readDigits(s, p, 1, 2);
        if (m >= 0 && p < s.size() && isSep(s[p], "/.")) {
            ++p;
            int d = readDigits(s, p, 1, 2);
            if (d >= 0 && restAllowed(s, p, true)) return accept(y, m, d);
        }
    }
    // Words: "5 Mar 2024", "March 5th, 2024".
    std::string lower = toLowerAscii(s);
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    int year = -1, month = -1, day = -1;
    size_t i = 0;
    while (i < lower.size()) {
        while (i < lower.size() && (isBlank(lower, i) || lower[i] == ','))
            i += (lower[i] == '\xC2') ? 2 : 1;
        size_t start = i;
        while (i < lower.size() && !isBlank(lower, i) && lower[i] != ',') ++i;
        std::string_view word(lower.data() + start, i - start);
        if (word.empty()) continue;
        bool isMonthWord = false;
        // The first three letters decide, so "march" and "mar" both match. Only the first month
        // word counts.
        if (word.size() >= 3 && month < 0) {
            for (int m = 0; m < 12; ++m)
                if (word.substr(0, 3) == names[m]) {
                    month = m + 1;
                    isMonthWord = true;
                    break;
                }
        }
        if (isMonthWord) continue;
        size_t q = 0;
        size_t digitsStart = q;
        int n = readDigits(word, q, 1, 4);
        // Words without a leading number, such as a weekday, are passed over rather than failing
        // the date.
        if (n < 0) continue;
        size_t nDigits = q - digitsStart;
        std::string_view suffix = word.substr(q);
        if (!(suffix.empty() || suffix == "st" || suffix == "nd" || suffix == "rd" ||
              suffix == "th"))
            continue;
        // A year needs four digits here, so "5 Mar 24" sets no year and yields no date. The first
        // fitting number wins for year and day alike.
        if (nDigits == 4 && year < 0) {
            year = n;
        } else if (n >= 1 && n <= 31 && day < 0) {
            day = n;
        }
    }
    if (year < 0 || month < 0 || day < 0) return std::nullopt;
    return accept(year, month, day);
}

std::string formatFieldValue(const AppDefinition& def, const RecordStore& store,
                             const Record& record, std::string_view key) {
    if (key == "number") return textOf(record, "number");
    const Value& value = record.values.get(key);
    const TableDef* table = def.findTable(record.table);
    const FieldDef* field = table ? table->fieldByKey(key) : nullptr;
    std::string text = value.toText();
    // Leaving early for null and empty values keeps an unset toggle blank instead of showing "No".
    if (!field || value.isNull() || text.empty()) return text;
    switch (field->type) {
        case FieldType::Toggle:
            return value.isBool() && value.asBool() ? translate("Yes") : translate("No");
        case FieldType::Choice:
            return translate(text);
        case FieldType::Ref: {
            if (!field->refTable) return {};
            // The value's text is the id of the target record; when the store has no such record
            // the field shows as empty.
            RecordPtr target = store.getRecord(*field->refTable, text);
            return target ? recordTitle(def, store, target.get()) : std::string();
        }
        case FieldType::Date:
            return formatDate(dateOf(record, key));
        case FieldType::Percent: {
            // The value is shown as stored, without scaling: 12 gives "12%" and 12.5 gives
            // "12.50%".
            double v = numberOfValue(value);
            return formatNumber(v, isIntegral(v) ? 0 : 2) + "%";
        }
        case FieldType::Money:
            return formatMoney(moneyFormatOf(def, store), numberOfValue(value));
        case FieldType::Number: {
            double v = numberOfValue(value);
            // A field whose label contains "year" shows 2024 rather than "2,024". The range limit
            // keeps other quantities with such a label, like 15000, grouped.
            if (toLowerAscii(field->label).find("year") != std::string::npos && v >= 1900 &&
                v <= 2200)
                return std::to_string(static_cast<int64_t>(std::round(v)));
            return formatNumber(v, isIntegral(v) ? 0 : 2);
        }
        case FieldType::Text:
        case FieldType::Multiline:
        case FieldType::Phone:
        case FieldType::Email:
            return text;
    }
    // Each case above returns, so this is reached only by a type value outside them.
    return text;
}

std::string recordTitle(const AppDefinition& def, const RecordStore& store, const Record* record) {
    if (!record) return {};
    const TableDef* table = def.findTable(record->table);
    std::string key = table ? table->titleKey() : std::string();
    std::string title = formatFieldValue(def, store, *record, key);
    return title.empty() ? std::string("(untitled)") : title;
}

// A date is formatted directly; otherwise the Value inside decides: null gives empty text,
// non-numbers are translated, and `money` matters for numbers alone.
std::string formatComputedValue(const Computed& computed, bool money, const MoneyFormat& format) {
    if (const Date* d = std::get_if<Date>(&computed)) return formatDate(*d);
    const Value& v = std::get<Value>(computed);
    if (v.isNull()) return {};
    if (!v.isNumber()) return translate(v.toText());
    double n = v.asNumber();
    if (money) return formatMoney(format, n);
    return formatNumber(n, isIntegral(n) ? 0 : 2);
}

MoneyFormat moneyFormatOf(const AppDefinition& def, const RecordStore& store) {
    return moneyFormatFrom(store.settings(), def.defaultCurrency);
}

}  // namespace medora
