#pragma once
// The system's print and share service: takes a finished PDF and a job name, and lets the user
// print it or save it. The desktop shows a preview with the system print dialog; the command
// line writes the file it was given.

#include <functional>
#include <string>

namespace medora {

class PrintService {
public:
    // A failure that comes after print() returned (a printer that stops halfway), with the
    // reason in English; it runs on the owner thread.
    using Failed = std::function<void(const std::string& reason)>;

    virtual ~PrintService() = default;
    // Shows the service's dialog for the document and returns once it is handed over; cancelling
    // is not a failure. Throws with the reason when the document cannot be handed over at all.
    virtual void print(const std::string& jobName, const std::string& pdfBytes, Failed failed) = 0;
};

}  // namespace medora
