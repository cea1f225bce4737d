/*
 * Fills a store with as many orders as asked, together with the tests, doctors and patients they
 * refer to. One random source seeded by the caller runs through all steps, so adding, removing or
 * moving a single draw changes everything generated after it. Tests, doctors and patients are made
 * first so that orders can pick from them. Each order is then priced and stored before its items,
 * which need its id. The helpers above the generator each make one kind of value or record.
 */
#include "lab/store_generator.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/formatting.h"
#include "lab/order_figures.h"
#include "lab/test_catalogue.h"
#include "store/record_store.h"

namespace medora {

namespace {

// splitmix64: small, fast and the same on every platform (std distributions are not).
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Steps the state by a fixed odd constant and scrambles a copy of it. The arithmetic is
    // unsigned, so overflow wraps in a defined way.
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // Uniform in [lo, hi].
    int64_t between(int64_t lo, int64_t hi) {
        // Needs hi to be no less than lo; hi = lo - 1 would divide by zero. For 0 to 5 the
        // remainder is taken by 6, so both ends can occur.
        return lo + static_cast<int64_t>(next() % static_cast<uint64_t>(hi - lo + 1));
    }
    // Keeps the top 53 bits, as many as a double holds exactly, and scales them into 0 up to but
    // not including 1. That makes chance(0) always false and chance(1) always true.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T>
    const T& pick(const std::vector<T>& v) {
        // The list must not be empty. The result is a reference into it, valid only while the list
        // is unchanged.
        return v[static_cast<size_t>(between(0, static_cast<int64_t>(v.size()) - 1))];
    }

private:
    uint64_t state_;
};

// The order and length of these lists are part of what a seed produces: adding a name changes
// which ones are picked.
const std::vector<std::string> kFirstNames = {
    "Bilal",  "Zainab", "Mary",  "Arjun",  "Fatima", "Omar",   "Aisha", "Daniel", "Sana",  "Imran",
    "Grace",  "Hassan", "Priya", "Kofi",   "Amina",  "Rahul",  "Nadia", "Samuel", "Leila", "Tariq",
    "Esther", "Yusuf",  "Meera", "Joseph", "Hira",   "Vikram", "Ruth",  "Ali",    "Noor",  "David",
    "Ayesha", "Peter",  "Sofia", "Kamal",  "Halima", "Ravi",   "Mercy", "Zara",   "Ahmed", "Lucy"};
const std::vector<std::string> kLastNames = {
    "Ahmed",  "Iqbal", "Achieng", "Mehta",   "Khan",     "Mensah",  "Qureshi",  "Otieno",
    "Sharma", "Malik", "Okafor",  "Hussain", "Patel",    "Boateng", "Siddiqui", "Kamau",
    "Raza",   "Nair",  "Mwangi",  "Butt",    "Chaudhry", "Asante",  "Reddy",    "Njoroge",
    "Sheikh", "Gupta", "Owusu",   "Aziz",    "Wanjiru",  "Das"};
const std::vector<std::string> kClinics = {
    "City Clinic",         "Hope Hospital",    "Family Health Centre", "Green Valley Clinic",
    "St. Mary's Hospital", "Al-Shifa Medical", "Riverside Practice",   "Sunrise Clinic"};
const std::vector<std::string> kCategories = {"Haematology",  "Biochemistry", "Serology", "Urine",
                                              "Microbiology", "Hormones",     "Other"};

const char* const kSamples[] = {"Blood", "Serum", "Urine", "Stool", "Swab", "Other"};

// A limit as the record form stores it (a real), or as sample data does (an integer).
Value limit(double v) {
    // 12.0 is stored as the integer 12, while 5.6 stays a real.
    if (v == std::floor(v)) return Value(static_cast<int64_t>(v));
    return Value(v);
}

std::string resultText(Random& rnd, const Record& test) {
    std::string normal = textOf(test, "normal");
    if (!normal.empty()) {
        // Tests with a worded range give that wording 85 times in 100, and otherwise a contrary
        // word.
        if (rnd.chance(0.85)) return normal;
        return normal == "Normal" ? "Abnormal" : normal == "No growth" ? "Growth seen" : "Reactive";
    }
    double low = numberOf(test, "low"), high = numberOf(test, "high");
    // The floor of 0.1 keeps some spread when the limits are equal or missing.
    double span = std::max(high - low, 0.1);
    double r;
    // One draw picks the zone: 75% within the limits, 10% below by up to 0.4 of the span, 15%
    // above by up to 0.6. For limits 12 and 16 that means 10.4 to 12 on the low side and 16 to
    // 18.4 on the high side. Low values stop at 0, so a test whose lower limit is 0 gets no result
    // under its range.
    double roll = rnd.unit();
    if (roll < 0.75)
        r = low + rnd.unit() * span;
    else if (roll < 0.85)
        r = std::max(0.0, low - rnd.unit() * span * 0.4);
    else
        r = high + rnd.unit() * span * 0.6;
    // Precision follows the size of the upper limit: 400 gives whole numbers, 16 one decimal and
    // 5.6 two.
    int decimals = high >= 100 ? 0 : high >= 10 ? 1 : 2;
    std::string text = formatNumber(r, decimals);
    std::erase(text, ',');
    return text;
}

RecordPtr put(RecordStore& store, const char* table, ValueMap values) {
    auto record = std::make_shared<Record>(Record{table, store.newRecordId(), std::move(values)});
    store.putRecord(record);
    return record;
}

std::string personName(Random& rnd) {
    return rnd.pick(kFirstNames) + " " + rnd.pick(kLastNames);
}

std::string phoneNumber(Random& rnd) {
    // Adding 100 and dropping the first digit pads to two places: 7 becomes 107, then "07".
    return "+92 3" + std::to_string(rnd.between(0, 49) + 100).substr(1) + " " +
           std::to_string(rnd.between(1000000, 9999999));
}

std::vector<RecordPtr> makeTests(RecordStore& store, Random& rnd) {
    std::vector<RecordPtr> tests;
    const int count = 200;
    for (int i = 0; i < count; ++i) {
        ValueMap v;
        // The catalogue's entries come first and in their own order, which the order loop relies
        // on when it favours the lowest indices. Made-up tests fill the rest up to the count.
        if (i < static_cast<int>(testCatalogue().size())) {
            v = catalogueTestValues(testCatalogue()[static_cast<size_t>(i)]);
        } else {
            const std::string& category = rnd.pick(kCategories);
            // Numbered by position from 1, so with 24 catalogue entries the first made-up code is
            // T25.
            std::string number = std::to_string(i + 1);
            bool qualitative = rnd.chance(0.2);
            double low = static_cast<double>(rnd.between(0, 50));
            // At least 5 above the lower limit, so the range is never empty or reversed.
            double high = low + static_cast<double>(rnd.between(5, 200));
            // A qualitative test has no unit or limits and relies on its "normal" text, which
            // sends resultText down its worded branch. Prices run from 200 to 3000 in steps of 50.
            v = {{"name", category + " panel " + number},
                 {"code", "T" + number},
                 {"category", category},
                 {"sample", kSamples[rnd.between(0, 5)]},
                 {"unit", qualitative ? "" : "U/L"},
                 {"low", qualitative ? Value() : limit(low)},
                 {"high", qualitative ? Value() : limit(high)},
                 {"normal", qualitative ? "Negative" : ""},
                 {"price", rnd.between(4, 60) * 50}};
        }
        tests.push_back(put(store, "tests", std::move(v)));
    }
    return tests;
}

const char* statusFor(Random& rnd, int64_t ageDays) {
    // The thresholds below are running totals of one draw, not separate chances. For an order a
    // week old or more they mean 90% delivered, 8% reported and 2% in progress: a roll of 0.93
    // gives reported.
    double roll = rnd.unit();
    if (ageDays >= 7) {
        if (roll < 0.90) return kStatusDelivered;
        if (roll < 0.98) return kStatusReported;
        return kStatusInProgress;
    }
    if (ageDays >= 1) {
        if (roll < 0.50) return kStatusDelivered;
        if (roll < 0.75) return kStatusReported;
        if (roll < 0.85) return kStatusInProgress;
        if (roll < 0.95) return kStatusSampleCollected;
        return kStatusRegistered;
    }
    if (roll < 0.25) return kStatusRegistered;
    if (roll < 0.60) return kStatusSampleCollected;
    if (roll < 0.80) return kStatusInProgress;
    if (roll < 0.95) return kStatusReported;
    return kStatusDelivered;
}

}  // namespace

void generateLabStore(RecordStore& store, int orderCount, uint64_t seed) {
    Random rnd(seed);
    const Date today = store.today();
    // At least one patient, because pick needs a non-empty list: one order gives 2 / 3 = 0 before
    // the minimum applies.
    const int patientCount = std::max(1, orderCount * 2 / 3);

    std::vector<RecordPtr> tests = makeTests(store, rnd);

    std::vector<RecordPtr> doctors;
    for (int i = 0; i < 50; ++i) {
        static const int rates[] = {0, 5, 10, 15, 20, 25};
        doctors.push_back(put(store, "doctors",
                              {{"name", "Dr. " + personName(rnd)},
                               {"clinic", rnd.pick(kClinics)},
                               {"phone", phoneNumber(rnd)},
                               {"commission", rates[rnd.between(0, 5)]}}));
    }

    std::vector<RecordPtr> patients;
    patients.reserve(static_cast<size_t>(patientCount));
    static const char* const genders[] = {"Male", "Female", "Other"};
    for (int i = 0; i < patientCount; ++i) {
        ValueMap v{{"name", personName(rnd)},
                   {"age", rnd.between(1, 90)},
                   {"gender", genders[rnd.chance(0.02) ? 2 : rnd.between(0, 1)]},
                   {"phone", phoneNumber(rnd)}};
        v.set("number", store.nextNumber("patients", "MR-"));
        patients.push_back(put(store, "patients", std::move(v)));
    }

    // Numbers rise with the date, as they do when orders are booked day by day.
    std::vector<int64_t> ages;
    // A negative count must not reach the cast, where it would turn into an enormous size. The
    // loop below then simply adds nothing.
    ages.reserve(static_cast<size_t>(std::max(orderCount, 0)));
    for (int i = 0; i < orderCount; ++i) ages.push_back(rnd.between(0, 364));
    // Largest age first means oldest order first, so the numbers drawn in the loop rise with the
    // date.
    std::sort(ages.begin(), ages.end(), std::greater<>());

    // Most orders ask for the common tests at the top of the catalogue.
    auto pickTest = [&]() -> const RecordPtr& {
        // Indices 0 to 23 are the catalogue's 24 entries. The remaining 30% draw from all tests,
        // these included.
        if (rnd.chance(0.7)) return tests[static_cast<size_t>(rnd.between(0, 23))];
        return rnd.pick(tests);
    };

    for (int64_t age : ages) {
        const char* status = statusFor(rnd, age);
        ValueMap v{{"patient", rnd.pick(patients)->id}};
        // The other 30% of orders have no referring doctor.
        if (rnd.chance(0.7)) v.set("doctor", rnd.pick(doctors)->id);
        v.set("date", dateKey(addDays(today, -age)));
        v.set("status", status);

        std::vector<RecordPtr> chosen;
        const int64_t itemCount = rnd.between(1, 5);
        while (static_cast<int64_t>(chosen.size()) < itemCount) {
            const RecordPtr& test = pickTest();
            // Keeps a test from appearing twice in one order. Each test is a single shared record,
            // so comparing pointers is enough, and with at most five wanted out of 200 the loop
            // finds new ones quickly.
            if (std::find(chosen.begin(), chosen.end(), test) == chosen.end())
                chosen.push_back(test);
        }
        double total = 0;
        for (const RecordPtr& test : chosen) total += numberOf(*test, "price");
        double discount = rnd.chance(0.1) ? static_cast<double>(rnd.between(1, 6) * 50) : 0;
        // The same sum as in orderFigures, done here from the chosen tests because the items are
        // not stored yet. The two must stay alike, or orders meant to be fully paid would show a
        // balance.
        double net = std::max(0.0, total - discount);
        double roll = rnd.unit();
        // 80% are paid in full, 10% by half and 10% not at all: a net of 800 gives 800, 400 or 0.
        double paid = roll < 0.8 ? net : roll < 0.9 ? std::floor(net / 2) : 0;
        v.set("discount", discount > 0 ? Value(discount) : Value(0));
        v.set("paid", paid > 0 ? Value(paid) : Value(0));
        if (rnd.chance(0.05)) v.set("remarks", "Repeat sample advised if symptoms persist.");
        v.set("number", store.nextNumber("orders", "LAB-"));
        RecordPtr order = put(store, "orders", std::move(v));

        // Reported and delivered orders get a result for each item. Those in progress get each one
        // with even odds, and earlier stages leave them all empty.
        bool reported = !isPendingStatus(status);
        bool partly = std::string_view(status) == kStatusInProgress;
        for (const RecordPtr& test : chosen) {
            std::string result;
            if (reported || (partly && rnd.chance(0.5))) result = resultText(rnd, *test);
            put(store, "items", {{"order", order->id}, {"test", test->id}, {"result", result}});
        }
    }
}

}  // namespace medora
