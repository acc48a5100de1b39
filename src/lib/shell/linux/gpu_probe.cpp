#include "gpu_probe.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <glib.h>

#include <array>
#include <cstring>
#include <string_view>

namespace quorvex::shell::linux_backend {
namespace {

constexpr const char* kDriFolder = "/dev/dri";

// A render node (/dev/dri/renderD128 …) is how any GPU driver offers rendering.
bool has_render_node() {
  GDir* folder = g_dir_open(kDriFolder, 0, nullptr);
  if (folder == nullptr) {
    return false;
  }
  bool found = false;
  while (const char* name = g_dir_read_name(folder)) {
    if (g_str_has_prefix(name, "renderD")) {
      found = true;
      break;
    }
  }
  g_dir_close(folder);
  return found;
}

bool lists(const char* extensions, std::string_view name) {
  if (extensions == nullptr) {
    return false;
  }
  for (std::string_view rest(extensions); !rest.empty();) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == name) {
      return true;
    }
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  return false;
}

enum class EglAnswer { hardware_device, software_only, unknown };

// Asks EGL for its devices without opening a display: Mesa marks its software
// rasterisers with EGL_MESA_device_software.
EglAnswer egl_devices() {
  if (!lists(eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS), "EGL_EXT_device_enumeration")) {
    return EglAnswer::unknown;
  }
  auto query_devices =
      reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
  auto query_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (query_devices == nullptr || query_string == nullptr) {
    return EglAnswer::unknown;
  }
  std::array<EGLDeviceEXT, 16> devices{};
  EGLint count = 0;
  if (query_devices(static_cast<EGLint>(devices.size()), devices.data(), &count) == EGL_FALSE) {
    return EglAnswer::unknown;
  }
  for (EGLint i = 0; i < count; ++i) {
    if (!lists(query_string(devices[i], EGL_EXTENSIONS), "EGL_MESA_device_software")) {
      return EglAnswer::hardware_device;
    }
  }
  return EglAnswer::software_only;
}

}  // namespace

bool gpu_rendering_available() {
  static const bool available = has_render_node() && egl_devices() != EglAnswer::software_only;
  return available;
}

void prefer_cpu_rendering() {
  // WebKit's DMA-BUF renderer would set up EGL on the software rasteriser in
  // every process before the first picture; its shared-memory path does not.
  // Read by WebKit (the shell's own engine) when the first view is made.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

}  // namespace quorvex::shell::linux_backend
