/*
 * Picks the font families and converts the toolkit-neutral Font into a QFont. The availability
 * check runs the same conversion, so it tests the font that text is really drawn with.
 */
#include "platform/ui/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

#include "platform/ui/QtSupport.h"

namespace platform {

std::string_view systemFontFamily() { return "Inter"; }
std::string_view monospacedFontFamily() { return "DejaVu Sans Mono"; }

bool systemFontAvailable() {
    if (!QGuiApplication::instance()) return false;
    const QString family = QString::fromUtf8(systemFontFamily().data(), qsizetype(systemFontFamily().size()));
    if (!QFontDatabase::families().contains(family)) return false;
    // QFontInfo describes the font actually matched, so a family that is listed but replaced by
    // another still counts as unavailable.
    return QFontInfo(toQFont(Font::body())).family() == family;
}

int toQtWeight(FontWeight weight) {
    switch (weight) {
    case FontWeight::ultraLight: return QFont::ExtraLight;
    case FontWeight::thin: return QFont::Thin;
    case FontWeight::light: return QFont::Light;
    case FontWeight::regular: return QFont::Normal;
    case FontWeight::medium: return QFont::Medium;
    case FontWeight::semibold: return QFont::DemiBold;
    case FontWeight::bold: return QFont::Bold;
    case FontWeight::heavy: return QFont::ExtraBold;
    case FontWeight::black: return QFont::Black;
    }
    // Reached only by a value outside the enumerators.
    return QFont::Normal;
}

QFont toQFont(const Font& font) {
    const std::string_view family = font.design == FontDesign::monospaced ? monospacedFontFamily() : systemFontFamily();
    QFont f(QString::fromUtf8(family.data(), qsizetype(family.size())));
    // Whole pixels: every size the views use is a whole number of points.
    f.setPixelSize(std::max(1, int(std::lround(font.size))));
    f.setWeight(QFont::Weight(toQtWeight(font.weight)));
    // Unhinted outlines give fractional advances that do not depend on the screen.
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::PreferAntialias);
    // The hint matters only when the named family is missing: it steers Qt's substitute towards a
    // fixed-width face.
    if (font.design == FontDesign::monospaced) f.setStyleHint(QFont::Monospace);
    return f;
}

}  // namespace platform
