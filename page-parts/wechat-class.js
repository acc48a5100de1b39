if (/MicroMessenger/i.test(navigator.userAgent)) {
  document.documentElement.classList.add("wechat-browser");
  if (document.body) document.body.classList.add("wechat-browser");
}
