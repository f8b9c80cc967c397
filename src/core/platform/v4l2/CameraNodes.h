#pragma once

// What a V4L2 device node can do, as its driver reports it for that node. A USB camera makes
// more than one node: the one that streams pictures and a metadata node that cannot.

#include <cstdint>
#include <optional>
#include <string>

namespace vistrel::platform {

// The node's capabilities (VIDIOC_QUERYCAP's `device_caps`, or the driver's `capabilities`
// when it reports none per node); none when the node cannot be opened or is no V4L2 device.
// Opening a node only to ask does not take the camera from a program that streams from it.
std::optional<std::uint32_t> queryCameraNodeCapabilities(const std::string& devicePath);

// Whether a node with these capabilities streams pictures the camera source can read
// (single-planar video capture).
bool isVideoCaptureNode(std::uint32_t capabilities);

}  // namespace vistrel::platform
