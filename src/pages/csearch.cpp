// The patient search dialog (placeholder until the index lands).
#include "pages/csearch.h"

TfmCSearch::TfmCSearch(Prompts& prompts, QWidget* parent) : QDialog(parent), prompts_(prompts) {
    setWindowTitle("Patient Search Form");
}
