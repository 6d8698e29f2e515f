#pragma once
// Reads a player's state while the panel is still on its hover delay. Main thread only; lives for
// one hover.
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "Vantelle/media/MediaPreviewProvider.h"
#include "platform/async/Lifetime.h"
#include "platform/async/Task.h"

namespace vantelle {

class MediaPreviewPreparation final {
public:
    // Calls the provider's prepareForPresentation() at once, then starts the read on the main
    // thread.
    explicit MediaPreviewPreparation(std::shared_ptr<MediaPreviewProvider> provider);
    MediaPreviewPreparation(const MediaPreviewPreparation&) = delete;
    MediaPreviewPreparation& operator=(const MediaPreviewPreparation&) = delete;

    // co_await preparation.value(): the state, or the read's failure (CancellationError once
    // cancelled). Every caller gets the same outcome.
    platform::Task<MediaPreviewState>::Awaiter value() const { return task_.value(); }
    // The read in progress is not interrupted; its outcome becomes the cancellation failure.
    void cancel() { task_.cancel(); }

    using Outcome = std::variant<MediaPreviewState, std::exception_ptr>;
    // None until the read has ended.
    const std::optional<Outcome>& result() const { return result_; }
    const platform::Task<MediaPreviewState>& task() const { return task_; }

private:
    static platform::Task<MediaPreviewState> read(std::shared_ptr<MediaPreviewProvider> provider,
                                                  platform::WeakRef<MediaPreviewPreparation> self);

    std::optional<Outcome> result_;
    platform::Task<MediaPreviewState> task_;
    platform::Lifetime<MediaPreviewPreparation> lifetime_{this};
};

}  // namespace vantelle
