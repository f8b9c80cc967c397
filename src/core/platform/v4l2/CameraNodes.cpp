#include "core/platform/v4l2/CameraNodes.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace vistrel::platform {

std::optional<std::uint32_t> queryCameraNodeCapabilities(const std::string& devicePath) {
    int fd = ::open(devicePath.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(devicePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    v4l2_capability capability{};
    int result;
    do {
        result = ::ioctl(fd, VIDIOC_QUERYCAP, &capability);
    } while (result < 0 && errno == EINTR);
    ::close(fd);
    if (result < 0) return std::nullopt;
    return (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps : capability.capabilities;
}

bool isVideoCaptureNode(std::uint32_t capabilities) { return (capabilities & V4L2_CAP_VIDEO_CAPTURE) != 0; }

}  // namespace vistrel::platform
