(function () {
  var host = location.hostname;
  var isProduction = host !== "localhost" && host !== "127.0.0.1" &&
    host.indexOf("localhost") === -1 && host.indexOf("127.0.0.1") === -1 &&
    location.protocol !== "file:";
  if (isProduction && location.protocol !== "https:") {
    location.replace("https:" + location.href.slice(location.protocol.length));
  }
})();
