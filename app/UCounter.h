#pragma once
// The two time counters drawn with the skin's digit images.
#include "ui/UPlayerSkin.h"

#include <QPainter>

#include <cstdint>
#include <string>

// Milliseconds as "nn:ss": minutes of the hour and whole seconds (the hours are not shown).
std::string FormatCounter(uint32_t ms);
// The counter box size for `cells` characters, from the digit-0 rectangle and NumGap.
QSize CounterSize(const TSkinCounter& c, int cells);
// Draws text with the digit, blank, colon and minus images; other characters keep their cell empty.
void DrawCounter(QPainter& p, const TPlayerSkin& skin, const std::string& text);
