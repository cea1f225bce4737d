#pragma once
// A large, realistic laboratory for benchmarks and for trying the program at scale. For n
// orders: about 3n items, 2n/3 patients, 200 tests and 50 doctors; orders dated over the twelve
// months up to the store's today (numbers rising with the date), statuses by age, results in
// and out of range, discounts, full, partial and missing payments. Every reference points at
// a record that exists. The same seed and clock give the same store.
//
//   generateLabStore(store, 100000, 1);  // five years at 50 a day; every file under 32 MiB

#include <cstdint>

namespace medora {

class RecordStore;

void generateLabStore(RecordStore& store, int orders, uint64_t seed);

}  // namespace medora
