// Enqueues large messages into the queue file named by argv[1] until it is killed; the retry
// queue test kills it with SIGKILL in the middle of a write.
#include <string>

#include "core/services/FeedbackService.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    vistrel::PersistentRetryQueue<vistrel::FeedbackPayload> queue(std::filesystem::path(argv[1]), {1}, 12);
    vistrel::FeedbackPayload payload;
    payload.text = "kill me";
    payload.screenshotPNG = std::string(64 * 1024, '\x42');
    for (;;) queue.enqueue(payload);
}
