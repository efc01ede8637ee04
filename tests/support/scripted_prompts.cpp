// ScriptedPrompts: queued answers and recorded print jobs.
#include "support/scripted_prompts.h"

namespace {

// Stands in for the user during tests: each question is logged in Asked, then its answer is taken
// from the front of the matching queue, and an empty queue gives the cancelling answer. A chosen
// printer yields a RecordedPrintJobs, which draws each job on a fresh canvas and appends the
// recorded operations to Jobs. It holds that vector by reference, so the ScriptedPrompts must
// outlive the print jobs it hands out.
class RecordedPrintJobs : public PrintJobs {
  public:
    RecordedPrintJobs(int copies, std::vector<RecordedJob>& jobs) : copies_(copies), jobs_(jobs) {}
    int Copies() const override { return copies_; }
    void Run(std::string_view title, const std::function<void(Canvas&)>& draw) override {
        RecordingCanvas canvas(4800, 6360);
        canvas.BeginDocument(title);
        draw(canvas);
        canvas.EndDocument();
        // One entry per Run whatever copies_ is, so three copies appear as three jobs only if the
        // caller runs three times.
        jobs_.push_back({std::string(title), canvas.Ops()});
    }

  private:
    int copies_;
    std::vector<RecordedJob>& jobs_;
};

// The fallback has a type of its own, so T is deduced from the queue alone and the fallback
// converts to it on return.
template <typename T, typename D>
T Take(std::deque<T>& queue, D fallback) {
    if (queue.empty()) return fallback;
    T value = queue.front();
    queue.pop_front();
    return value;
}

}  // namespace

SaveAnswer ScriptedPrompts::AskToSaveChanges() {
    Asked.push_back("AskToSaveChanges");
    return Take(SaveAnswers, SaveAnswer::Cancel);
}

ChangedFileAnswer ScriptedPrompts::AskOverwriteChangedFile(std::string_view text) {
    Asked.push_back("AskOverwriteChangedFile");
    ChangedFileTexts.emplace_back(text);
    return Take(ChangedFileAnswers, ChangedFileAnswer::Cancel);
}

std::optional<std::string> ScriptedPrompts::AskOpenFile(std::string_view title, const std::string& folder) {
    Asked.push_back("AskOpenFile " + std::string(title) + "|" + folder);
    return Take(OpenAnswers, std::optional<std::string>{});
}

std::optional<std::vector<std::string>> ScriptedPrompts::AskOpenFiles(std::string_view title,
                                                                      const std::string& folder) {
    Asked.push_back("AskOpenFiles " + std::string(title) + "|" + folder);
    return Take(OpenFilesAnswers, std::optional<std::vector<std::string>>{});
}

std::optional<std::string> ScriptedPrompts::AskSaveFile(std::string_view title, const std::string& folder,
                                                        const std::string& initialName, FileKind) {
    Asked.push_back("AskSaveFile " + std::string(title) + "|" + initialName);
    SaveFolders.push_back(folder);
    return Take(SaveFileAnswers, std::optional<std::string>{});
}

std::unique_ptr<PrintJobs> ScriptedPrompts::AskPrinter() {
    Asked.push_back("AskPrinter");
    const int copies = Take(PrinterCopies, 0);
    // A queued 0, a negative count and an empty queue all cancel, so a RecordedPrintJobs has at
    // least one copy.
    if (copies <= 0) return nullptr;
    return std::make_unique<RecordedPrintJobs>(copies, Jobs);
}

void ScriptedPrompts::ShowError(std::string_view text) {
    Errors.emplace_back(text);
}
void ScriptedPrompts::ShowInformation(std::string_view text) {
    Informations.emplace_back(text);
}
