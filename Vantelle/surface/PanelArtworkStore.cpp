/*
 * Keeps the background image's state in step with the settings and hands the file and pixel work
 * to PanelArtworkProcessor. configure compares the new settings with the last ones and starts a
 * preparation when the render key calls for one; image then picks the render nearest to the
 * panel's width. Imports, removals and preparations share task_, and isPreparing makes an import
 * or removal wait its turn by refusing it. Tasks reach the store through a weak reference after
 * their wait, and a preparation also checks that its generation is still current.
 */
#include "Vantelle/surface/PanelArtworkStore.h"

#include <cmath>
#include <exception>

#include "Vantelle/core/AppSettings.h"
#include "Vantelle/surface/PanelArtworkProcessor.h"
#include "platform/foundation/Files.h"

namespace vantelle {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t maxNameBytes = 64 * 1024;


std::optional<std::string> readName(const fs::path& directory) { return platform::files::readUTF8(directory / "name.txt", maxNameBytes); }

}  // namespace

PanelArtworkStore::PanelArtworkStore(std::optional<fs::path> directory) : directory_(std::move(directory)) {
    if (!directory_) {
        try {
            directory_ = platform::files::applicationSupportDirectory() / "Vantelle" / "Panel Background";
        } catch (const platform::Error& e) {
            // No user data folder: nothing is read or written, and every operation says why.
            directoryError_ = e.description();
        }
    }
    // Without a directory processor_ stays null, and the tasks throw directoryError_ as their
    // error instead of calling it.
    if (directory_) {
        processor_ = std::make_shared<PanelArtworkProcessor>(*directory_);
        imageName = readName(*directory_);
    }
}

// The processor must not be null. directory_ has to be initialized before processor_, whose
// initializer moves the parameter away.
PanelArtworkStore::PanelArtworkStore(std::shared_ptr<PanelArtworkProcessor> processor)
    : directory_(processor->directory()), processor_(std::move(processor)) {
    imageName = readName(*directory_);
}

// From here on weak.get() yields null in tasks still running, so they end without touching the
// store.
PanelArtworkStore::~PanelArtworkStore() { lifetime_.end(); }

void PanelArtworkStore::configure(const AppSettings& settings) {
    PanelArtworkConfiguration cfg(settings);
    if (configuration_ == cfg) return;
    configuration_ = cfg;
    revision = revision.get() + 1;
    // Going on could reach cancelPreparation, which would cancel the import or removal running in
    // task_.
    if (isChangingSource_) return;  // the import or removal reconfigures when it ends
    std::string key = cfg.renderKey();
    if (cfg.enabled && imageName.get()) {
        // The running work already has this key, so a change of opacity or alignment alone does
        // not restart it.
        if (preparingKey_ == key) return;
        if (preparedKey_ != key) {
            cancelPreparation();
            preparingKey_ = key;
            const std::int64_t g = generation_;
            task_.cancel();
            isPreparing = true;
            startPreparation(g, std::move(key), cfg);
            return;
        }
        // Back to the prepared key while another is in the works, as when the width goes from 240
        // to 260 and back: the 260 work is dropped and images_ still fits.
        if (preparingKey_) cancelPreparation();
        return;
    }
    // The prepared images stay for a later enabling.
    cancelPreparation();
}

void PanelArtworkStore::cancelPreparation() {
    // Cancelling alone is not enough: work that has already finished would still deliver its
    // result, and the new generation makes the task discard it.
    ++generation_;
    task_.cancel();
    preparingKey_.reset();
    isPreparing = false;
}

void PanelArtworkStore::startPreparation(std::int64_t g, std::string key, PanelArtworkConfiguration cfg) {
    task_ = platform::spawn([weak = lifetime_.weak(), processor = processor_, missing = directoryError_, g, key = std::move(key), cfg]() -> platform::Task<void> {
        std::optional<PanelArtworkProcessor::Result> result;
        std::exception_ptr failure;
        try {
            // The task keeps the processor (not the store) alive until its work has ended.
            if (!processor) throw platform::Error(missing);
            auto job = processor->prepare(cfg.thumbnailWidth, cfg.edgeSoftening, cfg.blendMode, cfg.sizingMode);
            result = co_await job;
        } catch (...) {
            failure = std::current_exception();
        }
        PanelArtworkStore* store = weak.get();
        // This comes before any change to the store, because isPreparing and preparingKey_ may
        // already belong to a newer preparation. It also keeps a superseded task's cancellation
        // from showing up as an error.
        if (!store || store->generation_ != g || platform::isCancelled()) co_return;
        store->isPreparing = false;
        store->preparingKey_.reset();
        if (failure) {
            store->errorMessage = platform::errorDescription(failure);
            co_return;
        }
        if (!store->configuration_ || store->configuration_->renderKey() != key) co_return;
        store->images_ = std::move(result->images);
        store->preparedKey_ = key;
        // Renders are made at two pixels per point, hence the halving: a 416 pixel wide render is
        // shown 208 points wide.
        if (auto it = store->images_.find(1); it != store->images_.end())
            store->previewImage = platform::SizedImage{it->second, {double(it->second.width() / 2), double(it->second.height() / 2)}};
        else
            store->previewImage = std::nullopt;
        store->errorMessage = std::nullopt;
        store->revision = store->revision.get() + 1;
    });
}

// Does nothing while other work is running. The task holds the address of settings and writes to
// it after a successful import, so settings must outlive that.
void PanelArtworkStore::importImage(const fs::path& file, AppSettings& settings) {
    if (isPreparing.get()) return;
    ++generation_;
    task_.cancel();
    isPreparing = true;
    isChangingSource_ = true;
    task_ = platform::spawn([weak = lifetime_.weak(), processor = processor_, missing = directoryError_, file, settings = &settings]() -> platform::Task<void> {
        std::optional<std::string> name;
        std::exception_ptr failure;
        try {
            if (!processor) throw platform::Error(missing);
            auto job = processor->importImage(file);
            name = co_await job;
        } catch (...) {
            failure = std::current_exception();
        }
        PanelArtworkStore* store = weak.get();
        // No generation check is needed: until the flags below are cleared, configure stops early
        // and other imports and removals are refused.
        if (!store) co_return;
        store->isPreparing = false;
        store->isChangingSource_ = false;
        if (failure) {
            // The previous image, its name and renders stay in use.
            store->errorMessage = platform::errorDescription(failure);
            co_return;
        }
        store->imageName = name;
        // The render key does not depend on the image, so with the old keys and configuration left
        // in place configure would see nothing to do and keep the previous image's renders.
        store->preparingKey_.reset();
        store->preparedKey_.reset();
        store->configuration_.reset();
        // Turns the glass surface off. The error stays until the new image is prepared.
        settings->backgroundImageEnabled = true;
        store->configure(*settings);
    });
}

// The name and images are dropped before the files are deleted. If the deletion fails, only
// errorMessage is set and they are not restored.
void PanelArtworkStore::remove(AppSettings& settings) {
    if (isPreparing.get()) return;
    ++generation_;
    task_.cancel();
    settings.backgroundImageEnabled = false;
    images_.clear();
    previewImage = std::nullopt;
    imageName = std::nullopt;
    preparedKey_.reset();
    revision = revision.get() + 1;
    isPreparing = true;
    isChangingSource_ = true;
    task_ = platform::spawn([weak = lifetime_.weak(), processor = processor_, missing = directoryError_]() -> platform::Task<void> {
        std::exception_ptr failure;
        try {
            if (!processor) throw platform::Error(missing);
            auto job = processor->remove();
            co_await job;
        } catch (...) {
            failure = std::current_exception();
        }
        PanelArtworkStore* store = weak.get();
        if (!store) co_return;
        store->isPreparing = false;
        store->isChangingSource_ = false;
        if (failure) store->errorMessage = platform::errorDescription(failure);
    });
}

std::optional<platform::Image> PanelArtworkStore::image(double panelWidth) const {
    if (!configuration_ || !configuration_->enabled) return std::nullopt;
    // The widths of the window grid at this card width for 1, 2 and 3 columns; ties keep fewer.
    const double w = configuration_->thumbnailWidth;
    // With 240 point cards the grid widths are 260, 508 and 756. A 600 point panel is 340, 92 and
    // 156 away from them and gets the 2-column render; at 384 the first two tie at 124 and 1
    // column wins. The sum matches renderPixelWidth before its scaling, and the two must stay
    // alike.
    int best = 1;
    double bestDistance = std::abs(w + 20 - panelWidth);
    for (int n = 2; n <= 3; ++n) {
        const double distance = std::abs(n * w + 8 * (n - 1) + 20 - panelWidth);
        if (distance < bestDistance) best = n, bestDistance = distance;
    }
    // While a new key is being prepared, images_ still holds the earlier renders, so those are
    // drawn until the new ones arrive.
    auto it = images_.find(best);
    if (it == images_.end()) return std::nullopt;
    return it->second;
}

}  // namespace vantelle
