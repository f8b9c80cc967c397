#include "HeldScreenBuffers.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include <xcb/res.h>
#include <xcb/xcb.h>

namespace vistrel::test {
namespace {

template <typename T>
std::unique_ptr<T, decltype(&std::free)> take(T* reply) {
    return {reply, &std::free};
}

// Segments made by this process: the fifth column of /proc/sysvipc/shm is the creator's pid.
int sharedSegmentsOfThisProcess() {
    std::ifstream table("/proc/sysvipc/shm");
    std::string line;
    std::getline(table, line);  // the header
    int count = 0;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        long long key = 0, id = 0, perms = 0, size = 0, creator = 0;
        if (fields >> key >> id >> perms >> size >> creator && creator == getpid()) ++count;
    }
    return count;
}

}  // namespace

std::optional<HeldScreenBuffers> heldScreenBuffers(const std::string& display) {
    xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), nullptr);
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> own(c, &xcb_disconnect);
    if (xcb_connection_has_error(c)) return std::nullopt;
    const auto* extension = xcb_get_extension_data(c, &xcb_res_id);
    if (!extension || !extension->present) return std::nullopt;
    const auto pixmapAtom = take(xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, 6, "PIXMAP"), nullptr));
    if (!pixmapAtom) return std::nullopt;

    HeldScreenBuffers held;
    held.sharedSegments = sharedSegmentsOfThisProcess();
    xcb_res_client_id_spec_t every{0, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto ids = take(xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &every), nullptr));
    if (!ids) return std::nullopt;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if (xcb_res_client_id_value_value_length(it.data) != 1 ||
            static_cast<pid_t>(*xcb_res_client_id_value_value(it.data)) != getpid())
            continue;
        const std::uint32_t client = it.data->spec.client;
        const auto bytes = take(xcb_res_query_client_pixmap_bytes_reply(
            c, xcb_res_query_client_pixmap_bytes(c, client), nullptr));
        if (bytes) held.pixmapBytes += (std::uint64_t{bytes->bytes_overflow} << 32) + bytes->bytes;
        const auto resources =
            take(xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, client), nullptr));
        if (!resources) continue;
        const xcb_res_type_t* types = xcb_res_query_client_resources_types(resources.get());
        for (int i = 0; i < xcb_res_query_client_resources_types_length(resources.get()); ++i)
            if (types[i].resource_type == pixmapAtom->atom) held.pixmaps += types[i].count;
    }
    return held;
}

}  // namespace vistrel::test
