// The home page's interactive pieces: the photo lightbox of
// #company-pics-section, the founder story toggle, the team quote panel of
// #ai-views and the opinion panel of #ai-team, both with a typewriter. Texts
// follow the document language. Under prefers-reduced-motion quotes appear
// whole at once. Publishes window.KavelHomeWidgets (the quote tables, for the
// tests). Load after the sections' markup.
(function () {
  "use strict";

  var english = (document.documentElement.getAttribute("lang") || "").indexOf("en") === 0;
  var PHOTO_COUNT = 9;
  var TEAM_TYPE_DELAY_MS = 100;
  var TEAM_CHAR_MS = 50;
  var OPINION_CHAR_MS = 18;
  var ASSETS = /\/pages\/en\//.test(location.pathname) ? "../../assets/" : "../assets/";
  var PORTRAITS = ASSETS + "images/people/business_people/";

  var TEAM_QUOTES = english
    ? [
        { name: "Zhou Heng", title: "CTO", quote: "A model is only as good as the telemetry behind it. We wire the switch room first, then let AI do the reasoning." },
        { name: "Xu Nanxing", title: "Head of Power Quality", quote: "Harmonics never announce themselves. Continuous scoring turns a vague hum in the transformer into a ticket with a circuit number." },
        { name: "Chen Yifan", title: "Director of O&M Services", quote: "The best alarm is the one that arrives before the trip. Our job is to make the night shift boring." }
      ]
    : [
        { name: "周衡", title: "首席技术官", quote: "模型的上限取决于背后的遥测数据。我们先把配电房接好线，再让 AI 去推理。" },
        { name: "许南星", title: "电能质量负责人", quote: "谐波从不主动报到。持续的在线评分，能把变压器里一声说不清的嗡鸣，变成一张写着回路编号的工单。" },
        { name: "陈一帆", title: "运维服务总监", quote: "最好的告警，是跳闸之前就到的那一条。我们的目标，是让夜班变得平淡无事。" }
      ];

  var OPINIONS = english
    ? [
        ["Han Mu", "Plant manager, textile mill", "AI paid for itself the month it caught a capacitor bank failing at 2 a.m."],
        ["Su Qinglan", "Energy officer, industrial park", "Time-of-use planning used to be a spreadsheet ritual. Now it is a conversation."],
        ["Guo Yan", "Electrical engineering lecturer", "Students learn faster when a model explains why the power factor dropped, not just that it did."],
        ["Lu Zhen", "Maintenance lead, cold-chain warehouse", "Compressors trip less since we watch voltage sags in real time."],
        ["Fang Ke", "Founder, EV charging operator", "Charging piles are harmonic factories. AI diagnosis tells us which one to fix first."],
        ["Tang Yue", "Safety supervisor, chemical plant", "An alarm with a reason attached gets acted on. A bare red light gets ignored."],
        ["Bai Lin", "CFO, electronics assembler", "Seeing the bill forecast next to the load curve changed how we schedule shifts."],
        ["Qiao Shan", "PV installer", "Rooftop solar and storage finally behave like one system on the same screen."],
        ["Zheng Hao", "Data centre operator", "Thermal margins on cables are where outages hide. The model found ours."],
        ["Ye Xin", "Hospital facilities manager", "Power quality is patient safety. Continuous monitoring is not optional for us."],
        ["Meng Tao", "Vocational school principal", "Our electricians graduate knowing how to ask an AI the right question."],
        ["Shen Lu", "Property manager, office tower", "Tenants notice flicker long before we do. Now the system notices first."],
        ["Wei Ran", "Smart-grid researcher", "Low-voltage networks are the last mile of digitalisation, and the most neglected."],
        ["Kong Jia", "Small factory owner", "I cannot hire a power engineer. A subscription that thinks like one is the next best thing."]
      ]
    : [
        ["韩牧", "纺织厂厂长", "凌晨两点发现电容柜失效的那个月，AI 就把订阅费赚回来了。"],
        ["苏青岚", "产业园区能源主管", "分时电价排班以前靠表格，现在跟系统聊两句就有方案。"],
        ["郭妍", "电气工程专业讲师", "模型能讲清功率因数为什么掉，而不只是告诉你它掉了，学生学得更快。"],
        ["陆振", "冷链仓储维保主管", "实时盯住电压暂降之后，压缩机跳闸少了一大半。"],
        ["方可", "充电运营商创始人", "充电桩就是谐波工厂，AI 诊断告诉我们先修哪一台。"],
        ["唐越", "化工厂安全主管", "带着原因的告警才会被处理，光亮一盏红灯只会被忽略。"],
        ["白霖", "电子组装厂财务总监", "把电费预测和负荷曲线放在一起看，我们改了排班方式。"],
        ["乔杉", "光伏安装商", "屋顶光伏和储能终于在同一块屏上像一个系统一样运行。"],
        ["郑昊", "数据中心运营者", "停电往往藏在电缆的温升余量里，模型帮我们找到了。"],
        ["叶昕", "医院后勤负责人", "电能质量关乎病人安全，持续监测对我们不是可选项。"],
        ["孟涛", "职业学校校长", "我们的电工毕业时，已经会向 AI 提出正确的问题。"],
        ["沈璐", "写字楼物业经理", "租户总比我们先发现灯光闪烁，现在系统比租户更早。"],
        ["魏然", "智能电网研究员", "低压配电网是数字化的最后一公里，也是最被忽视的一段。"],
        ["孔佳", "小型工厂业主", "我请不起电力工程师，一个像工程师一样思考的订阅是最好的替代。"]
      ];

  function byId(id) {
    return document.getElementById(id);
  }

  function reducedMotion() {
    return !!(window.matchMedia && window.matchMedia("(prefers-reduced-motion: reduce)").matches);
  }

  function authorLine(name, title) {
    return english ? "— " + name + ", " + title : "—— " + name + "，" + title;
  }

  // ---- photo lightbox --------------------------------------------------------

  function initLightbox() {
    var overlay = byId("companyPicsFullscreen");
    var inner = byId("companyPicsFullscreenInner");
    var image = /** @type {HTMLImageElement} */ (byId("companyPicsFullscreenImg"));
    var items = document.querySelectorAll("#company-pics-section [data-index]");
    if (!overlay || !inner || !image || items.length === 0) return;
    var current = 0;

    function show(index) {
      current = (index + PHOTO_COUNT) % PHOTO_COUNT;
      var source = items[current] && items[current].querySelector("img");
      if (!source) return;
      image.src = source.getAttribute("src");
      image.alt = source.getAttribute("alt") || "";
    }

    function open(index) {
      show(index);
      overlay.classList.add("is-open");
      document.body.style.overflow = "hidden";
    }

    function close() {
      overlay.classList.remove("is-open");
      document.body.style.overflow = "";
    }

    Array.prototype.forEach.call(items, function (item) {
      item.addEventListener("click", function () {
        open(Number(item.getAttribute("data-index")));
      });
    });
    byId("companyPicsPrev").addEventListener("click", function (event) {
      event.stopPropagation();
      show(current - 1);
    });
    byId("companyPicsNext").addEventListener("click", function (event) {
      event.stopPropagation();
      show(current + 1);
    });
    inner.addEventListener("click", function (event) {
      event.stopPropagation();
      var box = inner.getBoundingClientRect();
      show(event.clientX < box.left + box.width / 2 ? current - 1 : current + 1);
    });
    overlay.addEventListener("click", close);
    document.addEventListener("keydown", function (event) {
      if (!overlay.classList.contains("is-open")) return;
      if (event.key === "Escape") close();
      else if (event.key === "ArrowLeft") show(current - 1);
      else if (event.key === "ArrowRight") show(current + 1);
    });
  }

  // ---- founder story -----------------------------------------------------------

  function initFounderStory() {
    var panel = byId("founderStoryExpand");
    var button = byId("founderStoryBtn");
    var section = byId("founder-intro");
    if (!panel || !button || !section) return;

    function setOpen(open) {
      panel.classList.toggle("is-open", open);
      button.classList.toggle("is-open", open);
      section.classList.toggle("founder-expanded", open);
      button.setAttribute("aria-expanded", open ? "true" : "false");
    }

    function toggle() {
      setOpen(!panel.classList.contains("is-open"));
    }

    button.addEventListener("click", toggle);
    var collapse = byId("founderStoryCollapse");
    if (collapse) collapse.addEventListener("click", function () { setOpen(false); });
    var avatar = byId("founderAvatar");
    if (avatar) {
      avatar.addEventListener("click", toggle);
      avatar.addEventListener("keydown", function (event) {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          toggle();
        }
      });
    }
  }

  // ---- team quote panel --------------------------------------------------------

  function initTeamQuotes() {
    var text = byId("aiViewsQuoteText");
    var author = byId("aiViewsQuoteAuthor");
    var people = document.querySelectorAll("#ai-views .person");
    if (!text || !author || people.length === 0) return;
    var active = -1;
    var timer = null;
    var typing = null;

    function stopTyping() {
      clearTimeout(timer);
      clearInterval(typing);
      timer = null;
      typing = null;
    }

    function finish(entry) {
      stopTyping();
      text.textContent = entry.quote;
      text.hidden = false;
      author.textContent = authorLine(entry.name, entry.title);
      author.hidden = false;
      author.classList.add("show");
    }

    function reset() {
      stopTyping();
      active = -1;
      Array.prototype.forEach.call(people, function (person) {
        person.classList.remove("active", "inactive");
      });
      text.textContent = "";
      text.hidden = true;
      author.textContent = "";
      author.hidden = true;
      author.classList.remove("show");
    }

    function choose(index) {
      if (index === active) {
        reset();
        return;
      }
      stopTyping();
      active = index;
      Array.prototype.forEach.call(people, function (person) {
        var mine = Number(person.getAttribute("data-person")) === index;
        person.classList.toggle("active", mine);
        person.classList.toggle("inactive", !mine);
      });
      var entry = TEAM_QUOTES[index];
      author.textContent = "";
      author.hidden = true;
      author.classList.remove("show");
      text.hidden = true;
      if (reducedMotion()) {
        finish(entry);
        return;
      }
      timer = setTimeout(function () {
        var shown = 0;
        text.hidden = false;
        typing = setInterval(function () {
          shown++;
          text.textContent = entry.quote.slice(0, shown);
          if (shown >= entry.quote.length) {
            finish(entry);
            return;
          }
          var cursor = document.createElement("span");
          cursor.className = "typing-cursor";
          text.appendChild(cursor);
        }, TEAM_CHAR_MS);
      }, TEAM_TYPE_DELAY_MS);
    }

    Array.prototype.forEach.call(people, function (person) {
      var index = Number(person.getAttribute("data-person"));
      person.addEventListener("click", function () { choose(index); });
      person.addEventListener("keydown", function (event) {
        if (event.key === "Enter" || event.key === " ") {
          event.preventDefault();
          choose(index);
        }
      });
    });
    text.addEventListener("click", function () {
      if (active >= 0) finish(TEAM_QUOTES[active]);
    });
    var resetButton = byId("aiViewsResetBtn");
    if (resetButton) resetButton.addEventListener("click", reset);
    reset();
  }

  // ---- opinion panel -----------------------------------------------------------

  function initOpinions() {
    var grid = byId("aiTeamS3Grid");
    var modal = byId("aiTeamS3Modal");
    var avatar = /** @type {HTMLImageElement} */ (byId("aiTeamS3Avatar"));
    var quote = byId("aiTeamS3Quote");
    var author = byId("aiTeamS3Author");
    if (!grid || !modal || !avatar || !quote || !author) return;
    var current = 0;
    var typing = null;

    OPINIONS.forEach(function (entry, index) {
      var card = document.createElement("button");
      card.type = "button";
      card.className = "s3-person";
      card.setAttribute("data-idx", String(index));
      var holder = document.createElement("span");
      holder.className = "s3-avatar";
      var portrait = document.createElement("img");
      portrait.loading = "lazy";
      portrait.alt = entry[0];
      portrait.width = 72;
      portrait.height = 72;
      portrait.addEventListener("load", function () { portrait.classList.add("s3-loaded"); });
      portrait.src = PORTRAITS + "person-" + String(index + 1).padStart(2, "0") + ".jpg";
      holder.appendChild(portrait);
      var tag = document.createElement("span");
      tag.className = "s3-tag";
      tag.textContent = entry[1];
      card.appendChild(holder);
      card.appendChild(tag);
      card.addEventListener("click", function () { open(index); });
      grid.appendChild(card);
    });

    function show(index) {
      current = (index + OPINIONS.length) % OPINIONS.length;
      var entry = OPINIONS[current];
      clearInterval(typing);
      avatar.src = PORTRAITS + "person-" + String(current + 1).padStart(2, "0") + ".jpg";
      avatar.alt = entry[0];
      author.textContent = authorLine(entry[0], entry[1]);
      author.classList.remove("visible");
      if (reducedMotion()) {
        quote.textContent = entry[2];
        author.classList.add("visible");
        return;
      }
      var shown = 0;
      quote.textContent = "";
      quote.classList.add("tw-typing");
      typing = setInterval(function () {
        shown++;
        quote.textContent = entry[2].slice(0, shown);
        if (shown >= entry[2].length) {
          clearInterval(typing);
          quote.classList.remove("tw-typing");
          author.classList.add("visible");
        }
      }, OPINION_CHAR_MS);
    }

    function open(index) {
      modal.classList.add("open");
      show(index);
    }

    function close() {
      clearInterval(typing);
      quote.classList.remove("tw-typing");
      modal.classList.remove("open");
    }

    modal.addEventListener("click", close);
    document.addEventListener("keydown", function (event) {
      if (!modal.classList.contains("open")) return;
      if (event.key === "Escape") close();
      else if (event.key === "ArrowLeft") show(current - 1);
      else if (event.key === "ArrowRight") show(current + 1);
    });
  }

  function start() {
    initLightbox();
    initFounderStory();
    initTeamQuotes();
    initOpinions();
  }

  window.KavelHomeWidgets = { teamQuotes: TEAM_QUOTES, opinions: OPINIONS };

  if (document.readyState === "loading") {
    document.addEventListener("DOMContentLoaded", start);
  } else {
    start();
  }
})();
