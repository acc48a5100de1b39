// The home page's brand wall and counters (#brands-partners). Each of the three
// row tracks gets its twelve entries twice so that the scroll (a style
// animation) loops seamlessly; the three counters run once per page when the
// footer #contact comes into view. Brand names are invented for this site.
// Publishes window.KavelBrandsPartners ({ brands, init, runCounters }). Load
// deferred after the markup.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var SETUP_DELAY_MS = 100;
  var TRACK_POLL_MS = 50;
  var TRACK_POLL_LIMIT = 50;
  var COUNTER_FALLBACK_MS = 3000;
  /** @type {Array<[string, number, number]>} id, target count, duration in ms */
  var COUNTERS = [
    ["brandsClientCount", 10000, 8000],
    ["brandsUserCount", 1000000, 10000],
    ["brandsProjectCount", 5000000, 12000]
  ];

  // name, English name, colour class, address (the reserved .example domain:
  // these brands exist only on this site).
  var BRANDS = [
    ["云帆航旅", "Yunfan Air", "airline"], ["智擎", "ZhiQing AI", "tech"], ["禾味厨房", "Hewei Kitchen", "food"],
    ["安衡保险", "Anheng Insurance", "insurance"], ["瀚海银行", "Hanhai Bank", "bank"], ["若素", "Ruosu Beauty", "cosmetics"],
    ["鼎衡资本", "Dingheng Capital", "finance"], ["迅途物流", "Xuntu Logistics", "logistics"], ["青鸟邮递", "Bluebird Post", "post"],
    ["康桥医疗", "Kangqiao Health", "health"], ["优选集市", "Youxuan Mart", "retail"], ["驰远汽车", "Chiyuan Motors", "auto"],
    ["星图大模型", "StarMap LLM", "tech"], ["晴川航空", "Qingchuan Airlines", "airline"], ["麦香坊", "Maixiang Bakery", "food"],
    ["长宁人寿", "Changning Life", "insurance"], ["澜泉银行", "Lanquan Bank", "bank"], ["雪肌", "Xueji Skin", "cosmetics"],
    ["启衡证券", "Qiheng Securities", "finance"], ["风驰快运", "Fengchi Express", "logistics"], ["邮路通", "Youlutong Post", "post"],
    ["仁舟健康", "Renzhou Health", "health"], ["万家购", "Wanjia Shop", "retail"], ["凌云新能源车", "Lingyun EV", "auto"],
    ["问渠助手", "Wenqu Assistant", "tech"], ["北辰航线", "Beichen Air", "airline"], ["鲜到家", "Fresh2Home", "food"],
    ["守望财险", "Shouwang P&C", "insurance"], ["江南农商行", null, "bank"], ["花间集", "Huajian Cosmetics", "cosmetics"],
    ["恒信基金", "Hengxin Funds", "finance"], ["链运供应链", "ChainMove", "logistics"], ["速递驿站", "Express Station", "post"],
    ["安心药房", "Anxin Pharmacy", "health"], ["橙子优品", "Orange Select", "retail"], ["擎天重卡", "Qingtian Trucks", "auto"]
  ].map(function (entry, index) {
    return {
      name: entry[0],
      nameEn: entry[1] || undefined,
      category: entry[2],
      url: "https://brand-" + String(index + 1).padStart(2, "0") + ".example/"
    };
  });

  var countersStarted = false;

  function brandItem(brand, duplicate) {
    var item = document.createElement("div");
    item.className = "brand-item";
    if (duplicate) item.setAttribute("aria-hidden", "true");
    var link = document.createElement("a");
    link.href = brand.url;
    link.target = "_blank";
    link.rel = "noopener noreferrer";
    if (duplicate) link.tabIndex = -1;
    var logo = document.createElement("span");
    logo.className = "brand-text-logo " + brand.category;
    logo.textContent = english && brand.nameEn ? brand.nameEn : brand.name;
    link.appendChild(logo);
    item.appendChild(link);
    return item;
  }

  function fillTracks(tracks) {
    tracks.forEach(function (track, row) {
      var entries = BRANDS.slice(row * 12, row * 12 + 12);
      track.textContent = "";
      entries.forEach(function (brand) { track.appendChild(brandItem(brand, false)); });
      entries.forEach(function (brand) { track.appendChild(brandItem(brand, true)); });
    });
  }

  function formatCount(value) {
    return Math.floor(value).toLocaleString() + "+";
  }

  function runCounter(element, end, duration) {
    var started = null;
    function step(now) {
      if (started === null) started = now;
      var progress = Math.min(1, (now - started) / duration);
      element.textContent = formatCount(progress * end);
      if (progress < 1) requestAnimationFrame(step);
    }
    requestAnimationFrame(step);
  }

  function runCounters() {
    if (countersStarted) return;
    countersStarted = true;
    var reduced = window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches;
    COUNTERS.forEach(function (counter) {
      var element = document.getElementById(counter[0]);
      if (!element) return;
      if (reduced) element.textContent = formatCount(counter[1]);
      else runCounter(element, counter[1], counter[2]);
    });
  }

  function watchFooter() {
    var footer = document.getElementById("contact");
    if (typeof IntersectionObserver !== "function" || !footer) {
      setTimeout(runCounters, COUNTER_FALLBACK_MS);
      return;
    }
    var observer = new IntersectionObserver(function (entries) {
      if (entries.some(function (entry) { return entry.isIntersecting; })) {
        observer.disconnect();
        runCounters();
      }
    }, { threshold: 0.1 });
    observer.observe(footer);
  }

  function init() {
    var polls = 0;
    function attempt() {
      var tracks = ["brandsRow1", "brandsRow2", "brandsRow3"].map(function (id) {
        return document.getElementById(id);
      });
      if (tracks.every(Boolean)) {
        fillTracks(tracks);
        watchFooter();
        console.log("✅ 品牌合作伙伴：初始化成功");
      } else if (++polls < TRACK_POLL_LIMIT) {
        setTimeout(attempt, TRACK_POLL_MS);
      } else {
        window.addEventListener("load", attempt, { once: true });
      }
    }
    attempt();
  }

  window.KavelBrandsPartners = { brands: BRANDS, init: init, runCounters: runCounters };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", function () { setTimeout(init, SETUP_DELAY_MS); });
  } else {
    init();
  }
})();
