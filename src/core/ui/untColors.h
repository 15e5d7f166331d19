#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Colours as the operator's settings store them (Operator.StopColor): a colour identifier such as
// "clRed" or "clSkyBlue" (any case), or a number in the stored blue-green-red order, decimal or
// hexadecimal with "$" ("$000000FF" is red). Colours here are 0xRRGGBB.

// The colour of the text, or nothing when it is not a colour. System colours ("clWindow",
// "clBtnFace"…) take the application palette's colour; "clNone" and "clDefault" are no colour.
std::optional<unsigned> ColorFromText(const QString &text);

// The stop colour of rows of stopped records: the colour of the text, red when it is none.
unsigned StopColorFromText(const QString &text);

// The text stored for a colour: its standard identifier when it has one, otherwise "$00BBGGRR".
QString ColorToText(unsigned rgb);

// The colours a colour box offers, by identifier: the 16 standard colours, the 4 extended ones
// ("clMoneyGreen", "clSkyBlue", "clCream", "clMedGray"), then the system colours.
QStringList ColorIdentifiers();
