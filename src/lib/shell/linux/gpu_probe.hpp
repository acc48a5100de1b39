// Whether this machine can render the web view on a GPU. Without one (a
// virtual machine, a remote desktop, a server under Xvfb) WebKit's GPU path
// runs on a software GL rasteriser, which costs seconds before the first
// picture and over a hundred MiB; its plain CPU path is far cheaper there.
#pragma once

namespace quorvex::shell::linux_backend {

// True when a GPU is there: a DRM render node exists and EGL lists at least
// one device that is not a software rasteriser (or cannot tell either way).
// Asked once; the answer is kept.
bool gpu_rendering_available();

// Sets WebKit up for its CPU path (no DMA-BUF renderer). Call before the web
// context and the first web view exist; the views then also turn hardware
// acceleration off (WebViewSetup::cpu_rendering).
void prefer_cpu_rendering();

}  // namespace quorvex::shell::linux_backend
