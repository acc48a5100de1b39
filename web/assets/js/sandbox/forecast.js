/*
 * The forecast panel of the sandbox's control column: the day's bill, its
 * month and year extrapolation, the split by tariff period, and the faint
 * calendar of this month behind it.
 *
 * Plain script; publishes PowerLab.forecast. Needs PowerLab.tariff.
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var tariff = lab.tariff;
  var fmtYuan = tariff.fmtYuan;

  function tableRow(cells) {
    var tr = document.createElement('tr');
    cells.forEach(function (cell) {
      var td = document.createElement('td');
      if (cell.className) td.className = cell.className;
      if (cell.bold) {
        var b = document.createElement('b');
        b.textContent = cell.text;
        if (cell.color) b.style.color = cell.color;
        td.appendChild(b);
      } else {
        td.textContent = cell.text;
      }
      tr.appendChild(td);
    });
    return tr;
  }

  // `breakdown`: the day's bill ({ dailyCost, byType }).
  function renderCostForecast(breakdown) {
    var daily = breakdown.dailyCost;
    var month = daily * tariff.DAYS_PER_MONTH;
    var year = daily * tariff.DAYS_PER_YEAR;
    document.getElementById('lblMonthCost').textContent = fmtYuan(month);
    document.getElementById('lblYearCost').textContent = fmtYuan(year);

    var periodBody = document.getElementById('forecastPeriodBody');
    periodBody.replaceChildren(
      tableRow([{ text: '日（24H）' }, { text: '1' }, { text: fmtYuan(daily), className: 'num' }]),
      tableRow([{ text: '月（外推）' }, { text: String(tariff.DAYS_PER_MONTH) }, { text: fmtYuan(month), className: 'num' }]),
      tableRow([{ text: '年（外推）' }, { text: String(tariff.DAYS_PER_YEAR) }, { text: fmtYuan(year), className: 'num' }])
    );

    var touBody = document.getElementById('forecastTouBody');
    touBody.replaceChildren.apply(touBody, tariff.PERIOD_TYPES.map(function (type) {
      return tableRow([
        { text: type, bold: true, color: tariff.periodColour(type) },
        { text: tariff.periodRanges(type) },
        { text: tariff.signedYuan(breakdown.byType[type] || 0), className: 'num' }
      ]);
    }));
  }

  // A faint calendar of this month behind the forecast, built once per page.
  function buildForecastCalendar() {
    var grid = document.getElementById('forecastCalendarBg');
    if (grid.dataset.built === '1') return;
    var today = new Date();
    var year = today.getFullYear();
    var month = today.getMonth();
    var firstWeekday = new Date(year, month, 1).getDay();
    var daysInMonth = new Date(year, month + 1, 0).getDate();
    var cells = [];
    for (var i = 0; i < firstWeekday; i++) cells.push(document.createElement('div'));
    for (var day = 1; day <= daysInMonth; day++) {
      var cell = document.createElement('div');
      cell.textContent = String(day);
      var weekday = (firstWeekday + day - 1) % 7;
      if (weekday === 0 || weekday === 6) cell.classList.add('weekend');
      if (day === today.getDate()) cell.classList.add('today');
      cells.push(cell);
    }
    while (cells.length < 35) cells.push(document.createElement('div'));
    grid.replaceChildren.apply(grid, cells);
    grid.dataset.built = '1';
    document.getElementById('forecastMonthLabel').textContent = year + '-' + tariff.twoDigits(month + 1);
  }

  lab.forecast = {
    renderCostForecast: renderCostForecast,
    buildForecastCalendar: buildForecastCalendar
  };
})();
