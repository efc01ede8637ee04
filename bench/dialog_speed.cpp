// dialog_speed: the Find Patient dialog on a large patient index, timed from show or key to painted grid.
//
// Usage: dialog_speed START_FOLDER [ROUNDS] [PRESSES]
// START_FOLDER holds the index (its KESTO2.INI, else KESTO2.sqlite). Each round makes the dialog anew and
// times, up to the grid's next paint: showing it (which lists every row), each search of SEARCHES below
// typed and answered with Enter, and PRESSES presses of the Down key in the grid. Prints one line per
// measurement, "NAME MEDIAN_MS MAX_MS ROWS", for bench/clinic_scale.py to read.
#include "canvas/qt/qt_canvas.h"
#include "core/subject_record.h"
#include "files/prompts.h"
#include "pages/csearch.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Answers nothing; an error ends the run, since a failing search times nothing worth reporting.
class QuietPrompts : public Prompts {
  public:
    SaveAnswer AskToSaveChanges() override { return SaveAnswer::Cancel; }
    ChangedFileAnswer AskOverwriteChangedFile(std::string_view) override { return ChangedFileAnswer::Cancel; }
    std::optional<std::string> AskOpenFile(std::string_view, const std::string&) override { return {}; }
    std::optional<std::string> AskSaveFile(std::string_view, const std::string&, const std::string&,
                                           FileKind) override {
        return {};
    }
    std::unique_ptr<PrintJobs> AskPrinter() override { return nullptr; }
    void ShowError(std::string_view text) override {
        std::fprintf(stderr, "dialog_speed: %.*s\n", int(text.size()), text.data());
        std::exit(1);
    }
    void ShowInformation(std::string_view) override {}
};

// Counts the paints of a widget, so that a measurement ends when the grid shows its answer.
class PaintCounter : public QObject {
  public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++Paints;
        return false;
    }
};

// Runs the event loop until the grid has been painted once more (or a second has passed).
void UntilPainted(const PaintCounter& counter, int before) {
    QElapsedTimer limit;
    limit.start();
    while (counter.Paints == before && limit.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

void Press(QWidget* target, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

struct Timings {
    std::vector<double> Ms;
    int Rows = 0;
    void Add(const QElapsedTimer& timer) { Ms.push_back(double(timer.nsecsElapsed()) / 1e6); }
    double Median() {
        std::sort(Ms.begin(), Ms.end());
        return Ms.empty() ? 0 : Ms[Ms.size() / 2];
    }
    double Max() const { return Ms.empty() ? 0 : *std::max_element(Ms.begin(), Ms.end()); }
};

struct Search {
    const char* Name;
    const char* Box;
    const char* Text;
};
// A name a few rows share, one patient's ID, and an ID prefix that thousands of rows begin with.
constexpr Search Searches[] = {{"search_name", "EditSearchName", "smith-012"},
                               {"search_id", "EditSearchID", "P001234"},
                               {"search_id_prefix", "EditSearchID", "p000"}};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dialog_speed START_FOLDER [ROUNDS] [PRESSES]\n");
        return 2;
    }
    StartFolder = std::string(argv[1]) + "/";
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int presses = argc > 3 ? std::atoi(argv[3]) : 300;
    InstallFontSubstitutions();

    QuietPrompts prompts;
    Timings show, keys;
    std::vector<Timings> searches(std::size(Searches));
    for (int round = 0; round <= rounds; ++round) {
        const bool counted = round > 0;  // the first round warms the caches
        QElapsedTimer timer;
        timer.start();
        TfmCSearch dialog(prompts);
        auto* grid = dialog.findChild<QTableView*>("SearchResultsGrid");
        PaintCounter painted;
        grid->viewport()->installEventFilter(&painted);
        dialog.show();
        UntilPainted(painted, 0);
        if (counted) show.Add(timer);
        show.Rows = grid->model()->rowCount();

        grid->setFocus();
        for (int p = 0; p < presses; ++p) {
            const int before = painted.Paints;
            timer.restart();
            Press(grid, Qt::Key_Down);
            UntilPainted(painted, before);
            if (counted) keys.Add(timer);
        }
        keys.Rows = grid->model()->rowCount();

        for (std::size_t s = 0; s < std::size(Searches); ++s) {
            auto* box = dialog.findChild<QLineEdit*>(Searches[s].Box);
            for (auto* other : dialog.findChildren<QLineEdit*>()) other->clear();
            box->setText(Searches[s].Text);
            box->setFocus();
            const int before = painted.Paints;
            timer.restart();
            Press(box, Qt::Key_Return);
            UntilPainted(painted, before);
            if (counted) searches[s].Add(timer);
            searches[s].Rows = grid->model()->rowCount();
        }
        dialog.hide();
    }
    std::printf("show %.3f %.3f %d\n", show.Median(), show.Max(), show.Rows);
    for (std::size_t s = 0; s < std::size(Searches); ++s)
        std::printf("%s %.3f %.3f %d\n", Searches[s].Name, searches[s].Median(), searches[s].Max(),
                    searches[s].Rows);
    std::printf("key %.3f %.3f %d\n", keys.Median(), keys.Max(), keys.Rows);
    return 0;
}
