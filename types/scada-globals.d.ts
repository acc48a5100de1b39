// The globals of the SCADA wall's own scripts
// (pages/real_time_electricity_scada/assets/js/, loaded by the wall's pages in
// the order scada-config, -utils, -charts, -alerts, -answer-view, -ai,
// -ai-fallback, -monitor, -live, -export, -init). Read only by `tsc`.

interface Window {
  /** Thresholds, intervals and texts of the wall (scada-config.js). */
  SCADA_CONFIG: PageModule;
  SCADAUtils: PageModule;
  SCADACharts: PageModule;
  SCADAAlerts: PageModule;
  SCADAAnswerView: PageModule;
  SCADAAI: PageModule;
  SCADALive: PageModule;
  SCADAExport: PageModule;
  /** The wall's monitor class; scada-init.js attaches the AI operations to its prototype. */
  RealtimeWaterMonitor: any;
  /** The one monitor the wall runs, once scada-init.js has started it. */
  waterMonitorInstance: any;
  generatePowerMockData: PageFunction;
  showDeviceDetails: PageFunction;
  showAllAlerts: PageFunction;
  showAlertModal: PageFunction;
  closeAlertModal: PageFunction;
  exportToPDF: PageFunction;
  exportToExcel: PageFunction;
  /** Set by the wall's page once the vendored Chart.js has loaded. */
  chartJsLoaded?: boolean;
  /** The vendored jsPDF (jspdf.umd.min.js) and SheetJS (xlsx.full.min.js). */
  jspdf: any;
  XLSX: any;
}
