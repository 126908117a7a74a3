#pragma once
// Window places kept in the settings between runs (Config->Places), always put back
// where the user can see and grab them.
#include <QRect>

class QWidget;

namespace tk {

// `r` moved (and shrunk when needed) so that its caption and at least 100 pixels of its
// width lie in the available area of the screen it overlaps most (the primary screen when
// it overlaps none).
QRect ClampToScreens(const QRect& r);
// The stored frame rectangle of place `index`, clamped; null when none is stored.
QRect StoredPlace(int index);
// Moves (and, with `size`, sizes) `w` to its stored place; false when none is stored.
bool RestorePlace(QWidget* w, int index, bool size);
// Stores where `w` is, if it was ever shown in this run.
void StorePlace(const QWidget* w, int index);

} // namespace tk
