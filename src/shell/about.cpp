// The About box: title, our picture, credit lines and the default "&Ok" button.
#include "shell/about.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

// Builds the whole dialog in its constructor, with each widget at a fixed pixel position in a
// window of fixed size, so longer text has to fit the rectangle given here. The widgets have the
// dialog as their Qt parent, which deletes them with it.
TfmAboutScreen::TfmAboutScreen(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle("About");
    setFixedSize(419, 257);

    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap(":/artwork/about.png"));
    picture->setGeometry(16, 16, 128, 128);
    picture->setAlignment(Qt::AlignCenter);

    auto* title = new QLabel("Voranel (KESTO)", this);
    QFont titleFont("MS Sans Serif");
    titleFont.setPointSize(12);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setGeometry(160, 20, 245, 28);

    auto* credits = new QLabel(
        "Version 2.1\n\n"
        "Self-assessment of hearing-aid benefit:\n"
        "entry, scoring against percentile norms,\n"
        "charts and printed reports.\n\n"
        "For use by hearing clinics.",
        this);
    QFont creditFont("MS Sans Serif");
    creditFont.setPointSize(9);
    credits->setFont(creditFont);
    credits->setGeometry(160, 56, 245, 130);
    credits->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    OkButton = new QPushButton("&Ok", this);
    OkButton->setGeometry(172, 210, 75, 27);
    // Lets Enter press the button.
    OkButton->setDefault(true);
    // Closes the dialog with the result Accepted.
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
}
