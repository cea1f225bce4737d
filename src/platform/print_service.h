#pragma once
// The system's print and share service: takes a finished PDF and a job name, and lets the user
// print it or save it (the desktop shows a preview with the system print dialog).

#include <string>

namespace medora {

class PrintService {
public:
    virtual ~PrintService() = default;
    // Throws with a sentence for the user when the document cannot be handed over.
    virtual void print(const std::string& jobName, const std::string& pdfBytes) = 0;
};

}  // namespace medora
