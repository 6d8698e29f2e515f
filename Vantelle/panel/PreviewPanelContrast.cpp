// Text colours on the panel. The whole surface follows the backdrop view's own decision; the tray
// heading and each card title are measured on the blurred backdrop exactly under the text.
#include "Vantelle/panel/PreviewPanelController.h"
#include "Vantelle/surface/PreviewBackgroundStyle.h"
#include "Vantelle/surface/PreviewTextContrast.h"
#include "platform/async/Clocks.h"
#include "platform/graphics/TextMeasurer.h"
#include "platform/system/System.h"

namespace vantelle {

namespace {
// The light and dark text colours, as white levels, and the least time in seconds between two
// measurements that are not forced.
constexpr platform::Color lightText = platform::Color::white(1);
constexpr platform::Color darkText = platform::Color::white(0.1);
constexpr double contrastThrottle = 0.1;

// Process and window number, such as "412:77". The colon keeps card keys apart from "heading",
// which shares the map.
std::string cardKey(const WindowRecord& window) {
    return std::to_string(window.ownerPID()) + ":" + std::to_string(window.id());
}
}  // namespace

// Builds the whole map anew, so entries of closed windows drop out. `force` skips the throttle; a
// change of the panel's frame comes without it, so a slide measures at most every 0.1 s.
void PreviewPanelController::refreshTitleContrast(bool force) {
    const bool measures = usesSampledBackdrop() && titleContrastImage && titleContrastImage->width() > 0 &&
                          titleContrastImage->height() > 0 && panel && panel->isVisible() &&
                          contentKind.get() == ContentKind::windows && titleContrastScreenFrame.width() > 0 &&
                          titleContrastScreenFrame.height() > 0 && !titleContrastScreenFrame.isNull();
    if (!measures) {
        // With an empty map the colour lookups fall back to the decision for the whole surface.
        if (!titleUsesLightText->empty()) titleUsesLightText.set({});
        return;
    }
    const double now = platform::systemUptime();
    if (!force && now - lastTitleContrastUpdate < contrastThrottle) return;
    lastTitleContrastUpdate = now;

    const platform::Rect panelFrame = panel->frame();
    const platform::Rect imageFrame = titleContrastScreenFrame;
    const platform::Image& image = *titleContrastImage;
    const double transparency = panelTransparency.get();
    const auto& previous = titleUsesLightText.get();
    auto& displayOptions = platform::system().displayOptions();
    const platform::Appearance appearance{displayOptions.appearance() == platform::AppearanceName::darkAqua,
                                          displayOptions.shouldIncreaseContrast()};
    const platform::Color tint = platform::resolve(platform::SystemColor::windowBackground, appearance);
    const auto& measurer = platform::TextMeasurer::current();
    std::map<std::string, bool> result;

    const auto measure = [&](const platform::Rect& box, const std::string& key) {
        // Screen y grows upwards, image rows downwards, hence the distance from the top edge. With
        // an image of 2000×1000 for a frame of 1000×500 at the origin, a box at (100, 400) sized
        // 50×22 becomes (200, 156) sized 100×44.
        const platform::Rect region{
            {(box.minX() - imageFrame.minX()) / imageFrame.width() * image.width(),
             (imageFrame.maxY() - box.maxY()) / imageFrame.height() * image.height()},
            {box.width() / imageFrame.width() * image.width(), box.height() / imageFrame.height() * image.height()}};
        auto rgb = PreviewTextContrast::sample(image, region);
        // Text that cannot be sampled gets no entry and takes the surface's colour.
        if (!rgb) return;
        // The last decision for this text is handed in with the new sample; it is empty for text
        // not measured before.
        std::optional<bool> before;
        if (auto it = previous.find(key); it != previous.end()) before = it->second;
        result[key] = PreviewTextContrast::usesLightText(*rgb, tint, transparency, before);
    };
    const auto textBox = [&](double x, double y, double boxWidth, const std::string& text,
                             const platform::Font& font) -> std::optional<platform::Rect> {
        const platform::Rect outer{{x, y}, {boxWidth, 22}};
        // Cards that lie outside the panel are sorted out before their text is measured.
        if (!outer.intersects(panelFrame)) return std::nullopt;
        const double textWidth = std::max(measurer.width(text, font), 1.0);
        // No wider than the text itself, so the backdrop beside a short title has no say, and cut
        // to the part inside the panel.
        const platform::Rect box = platform::Rect{{x, y}, {std::min(textWidth, boxWidth), 22}}.intersection(panelFrame);
        if (box.isNull() || box.isEmpty()) return std::nullopt;
        return box;
    };

    if (showsApplicationName.get()) {
        if (auto box = textBox(panelFrame.minX() + 14, panelFrame.maxY() - 32, std::max(windowTraySize->width - 28, 1.0),
                               title.get(), platform::Font::system(15, platform::FontWeight::bold)))
            measure(*box, "heading");
    }

    // The title positions are computed here, not read from the views, so a change to the card
    // layout has to be repeated in these numbers.
    const auto& list = windows.get();
    const std::size_t columns = std::size_t(std::max(layoutColumns.get(), 1));
    const double topInset = showsTrayHeader() ? 40 : 10;
    const auto& rowHeights = windowRowHeights.get();
    const auto peeked = peekedWindowID.get();
    const platform::Font titleFont = platform::Font::system(13, platform::FontWeight::medium);
    // A running sum of the heights of finished rows; the cards come in row order, so each row is
    // added once.
    double rowsAbove = 0;
    std::size_t rowsCounted = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const WindowRecord& window = *list[i];
        const std::size_t row = i / columns, column = i % columns;
        while (rowsCounted < row) {
            if (rowsCounted < rowHeights.size()) rowsAbove += rowHeights[rowsCounted];
            ++rowsCounted;
        }
        // A peeked window takes the highlight from the frontmost one. The highlight shifts the
        // title by 12 points if there is more than one card.
        const bool highlighted = peeked ? *peeked == window.id() : window.isFrontmost();
        const double inset = highlighted && list.size() > 1 ? 12 : 0;
        const double rowHeight = row < rowHeights.size() ? rowHeights[row] : windowThumbnailHeight.get() + 30;
        const double x = panelFrame.minX() + 14 + (thumbnailWidth.get() + 8) * double(column) + inset;
        // Counted down from the panel's top. With the top at 800, an inset of 40 and two rows of
        // 150 each, titles in the second row start at 800 - 40 - (8 + 150) - 150 + 4 = 456.
        const double y = panelFrame.maxY() - topInset - (double(row) * 8 + rowsAbove) - rowHeight + 4;
        // What the badge and the close button leave for the title: a thumbnail of 200 with
        // highlight and badge gives 200 - 8 - 12 - 28 = 152.
        const double width =
            std::max(thumbnailWidth.get() - 8 - inset - (showsDisplayIndicator.get() ? 28 : 0) -
                         (window.presentationMode() == WindowPrivacyMode::titleOnly && showsCloseButton.get() ? 30 : 0),
                     1.0);
        if (auto box = textBox(x, y, width, window.title(), titleFont)) measure(*box, cardKey(window));
    }

    // Assigned on a real difference, so a measurement with the same outcome sets nothing.
    if (result != titleUsesLightText.get()) titleUsesLightText = std::move(result);
}

// The heading's own measurement wins, then the backdrop view's decision. An empty result means
// that neither exists.
std::optional<platform::Color> PreviewPanelController::windowTextColor() const {
    if (auto it = titleUsesLightText->find("heading"); it != titleUsesLightText->end())
        return it->second ? lightText : darkText;
    if (!usesLightWindowText.get()) return std::nullopt;
    return *usesLightWindowText.get() ? lightText : darkText;
}

// A card without a measurement of its own follows the heading, not the surface directly.
std::optional<platform::Color> PreviewPanelController::titleColor(const WindowRecord& window) const {
    if (auto it = titleUsesLightText->find(cardKey(window)); it != titleUsesLightText->end())
        return it->second ? lightText : darkText;
    return windowTextColor();
}

}  // namespace vantelle
