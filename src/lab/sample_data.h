#pragma once
// "Try with sample data": eleven tests, two referring doctors and four patients, each with one
// order dated today or a few days back, in every state from sample collected to delivered.
// Records are added beside existing ones and draw their numbers from the current counters.

namespace medora {

class RecordStore;

void addLaboratorySampleData(RecordStore& store);

}  // namespace medora
