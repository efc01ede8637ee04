// LazyExtensionIconStyle: the platform's style, with the overflow buttons' icons read when first drawn.
#pragma once

#include <QProxyStyle>

// A menu bar and a tool bar each make their overflow button ("more items") when they are made, and
// the style's icon for it is read from a picture file through the image reader, which loads every
// image plug-in installed to ask whether it knows the format: a few milliseconds and a few hundred
// kilobytes at start-up for a button that our fixed-size window never shows. This style hands out
// an icon that asks the platform's style for the real one only when it is first drawn or measured;
// everything else, that icon included, is the platform's style unchanged.
class LazyExtensionIconStyle : public QProxyStyle {
    Q_OBJECT
  public:
    // Wraps the style the application would otherwise use (the desktop's, or the one given by -style).
    LazyExtensionIconStyle() = default;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
