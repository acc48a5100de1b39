/*
 * The formula panel of the sandbox's physics panel: the selected device's
 * laws with the present figures, typeset by KaTeX once it has loaded (it
 * loads deferred; until then the panel says so and looks again every 80 ms).
 *
 * Plain script; publishes PowerLab.formulas. Needs PowerLab.tariff and
 * PowerLab.model. Its create(page) takes the running page (page.js).
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var tariff = lab.tariff;
  var model = lab.model;

  var TYPESETTER_POLL_MS = 80;
  var OFFLINE_NOTES = {
    solar: '支路未并网，上式为合闸后的理论值。',
    bess: '储能未接入，上式为合闸后的策略点。',
    load: '支路未通电，上式为合闸后的理论运行点。'
  };

  function storageState(p) {
    if (p > 0) return '放电(削峰)';
    if (p < 0) return '充电(填谷)';
    return '待机';
  }

  function formulaBlocks(plant, device) {
    var U = plant.globalVoltage;
    var p = device.power;
    var net = model.networkSums(plant);
    var netLine = { tag: '全网净负荷', tex: 'P_{net} = ' + net.net.toFixed(0) + '\\,\\text{W}' };
    if (device.isProducer) {
      return [
        { tag: '光照出力曲线',
          tex: 'P_{PV}(t) = P_{peak}\\cdot\\sin\\left(\\frac{\\pi (t-6)}{12}\\right) = ' + p.toFixed(0) + '\\,\\text{W}',
          desc: '光伏出力随仿真时钟变化：6–18 点按正弦日照曲线衰减，夜间为 0。粒子金色倒灌表示功率注入市电节点。' },
        { tag: '支路倒灌电流',
          tex: 'I_{inj} = \\frac{P_{PV}}{U} = \\frac{' + p.toFixed(0) + '}{' + U + '} = ' + (Math.abs(p) / U).toFixed(2) + '\\,\\text{A}',
          desc: '当前时刻注入母线的电流，从总进电变压器侧看是逆向潮流，可降低市电净取电。' },
        { tag: '全网净负荷',
          tex: 'P_{net} = \\sum P_L - \\sum P_G = ' + net.load.toFixed(0) + ' - ' + net.gen.toFixed(0) + ' = ' + net.net.toFixed(0) + '\\,\\text{W}',
          desc: '负载（含储能充电）减去内部供给（光伏+储能放电）。为负表示厂区向外送电或自给有余。' }
      ];
    }
    if (device.isStorage) {
      return [
        { tag: '时段策略', tex: 'P_{BESS}^{max} = ' + device.chargePower + '\\,\\text{W}',
          desc: '当前 ' + tariff.getPriceInfo(plant.currentHour).type + '价时段：BESS 执行「谷充尖/峰放」。状态：' + storageState(p) +
            '。绿色粒子充电时从变压器流出，放电时倒灌回变压器。' },
        { tag: '有符号功率',
          tex: 'P_{BESS} = ' + p.toFixed(0) + '\\,\\text{W}\\quad (I = ' + device.current.toFixed(2) + '\\,\\text{A})',
          desc: '约定：放电为正（供给电网）、充电为负（增加负荷）。该符号直接进入净负荷与 24h 电费积分。' },
        { tag: netLine.tag, tex: netLine.tex, desc: '储能参与后的净取电。尖峰放电应使净负荷下降，谷时充电则抬升负荷但单价更低。' }
      ];
    }
    var R = device.resistance;
    return [
      { tag: '产业负载支路电流', tex: 'I_L = \\frac{U}{R} = \\frac{' + U + '}{' + R + '} = ' + (U / R).toFixed(2) + '\\,\\text{A}',
        desc: '流水线/冷链从总变压器经母线取电的支路电流。各负载支路电流（含储能充电）之和用于过载跳闸判据。' },
      { tag: '支路有功功率', tex: 'P_L = \\frac{U^2}{R} = ' + (U * U / R).toFixed(1) + '\\,\\text{W}',
        desc: '该生产力设备的瞬时有功，进入全网负载侧，并按尖峰平谷曲线积分进日电费。' },
      { tag: netLine.tag, tex: netLine.tex, desc: '扣除光伏与储能放电后，厂区对市电的净需求。' }
    ];
  }

  function textDiv(className, text) {
    var div = document.createElement('div');
    div.className = className;
    div.textContent = text;
    return div;
  }

  function create(page) {
    var plant = page.plant;

    function renderPhysicsFormula() {
      var zone = document.getElementById('katexFormulaZone');
      var parts = [textDiv('formula-hint', '系统潮流与支路计算 · 随选中设备实时更新')];
      var device = plant.selectedDevice;
      var katex = window.katex;
      try {
        if (!device) {
          parts.push(textDiv('formula-desc', '选中画布中的设备，查看其在整网中的功率与电流角色'));
        } else if (!katex) {
          parts.push(textDiv('formula-desc', '公式引擎加载中…'));
        } else {
          formulaBlocks(plant, device).forEach(function (block) {
            var wrap = document.createElement('div');
            wrap.className = 'formula-block';
            wrap.appendChild(textDiv('formula-tag', block.tag));
            var math = document.createElement('div');
            math.className = 'formula-math';
            katex.render(block.tex, math, { displayMode: true, throwOnError: false });
            wrap.appendChild(math);
            wrap.appendChild(textDiv('formula-desc', block.desc));
            parts.push(wrap);
          });
          if (!device.isOn || model.isPowerCut(plant)) {
            parts.push(textDiv('formula-note', OFFLINE_NOTES[device.isProducer ? 'solar' : device.isStorage ? 'bess' : 'load']));
          }
        }
        zone.replaceChildren.apply(zone, parts);
      } catch (error) {
        zone.replaceChildren(textDiv('formula-error', '公式渲染异常'));
      }
    }

    var formulas = { renderPhysicsFormula: renderPhysicsFormula, waitForTypesetter: waitForTypesetter, typesetterTimer: null };

    // The typesetter loads deferred (and never without its file): look again every 80 ms.
    function waitForTypesetter() {
      if (window.katex) {
        renderPhysicsFormula();
        return;
      }
      formulas.typesetterTimer = setTimeout(waitForTypesetter, TYPESETTER_POLL_MS);
    }

    return formulas;
  }

  lab.formulas = { create: create };
})();
