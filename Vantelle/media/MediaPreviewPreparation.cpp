/*
 * Starts one read of the player's state and keeps its outcome twice: in the task for those who
 * await it, and in result_ for those who only look.
 */
#include "Vantelle/media/MediaPreviewPreparation.h"

namespace vantelle {

MediaPreviewPreparation::MediaPreviewPreparation(std::shared_ptr<MediaPreviewProvider> provider) {
    provider->prepareForPresentation();
    task_ = read(std::move(provider), lifetime_.weak());
}

platform::Task<MediaPreviewState> MediaPreviewPreparation::read(std::shared_ptr<MediaPreviewProvider> provider,
                                                                platform::WeakRef<MediaPreviewPreparation> self) {
    std::exception_ptr failure;
    try {
        auto read = provider->currentState();
        MediaPreviewState state = co_await read.value();
        // A read that finished after cancel() is turned into the cancellation failure here, before
        // its state can be recorded.
        platform::checkCancellation();
        if (auto* me = self.get()) me->result_.emplace(state);
        co_return state;
    } catch (...) {
        failure = std::current_exception();
    }
    if (auto* me = self.get()) me->result_.emplace(failure);
    std::rethrow_exception(failure);
}

}  // namespace vantelle
