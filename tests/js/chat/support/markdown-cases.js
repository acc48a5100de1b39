// The chat's table of cases for answers line by line: name, input, HTML (as
// the chat showed answers before tables, code and formulas came, and still does).
'use strict';

const CASES = [
  {
    name: 'an HTML tag shows as text',
    text: '<img src=x onerror="alert(1)">',
    html: '<p>&lt;img src=x onerror=&quot;alert(1)&quot;&gt;</p>',
  },
  { name: 'quotes and ampersands are escaped', text: "A & B's", html: '<p>A &amp; B&#039;s</p>' },
  {
    name: 'a word between double asterisks is bold',
    text: '投入**无功补偿**装置',
    html: '<p>投入<strong>无功补偿</strong>装置</p>',
  },
  {
    name: 'bold needs a run without asterisks between the pairs',
    text: '****\na ** b',
    html: '<p>****</p><p>a ** b</p>',
  },
  { name: 'a single "3." line is item 1 of a numbered list', text: '3. 检查油位', html: '<ol><li>检查油位</li></ol>' },
  { name: 'bold inside a numbered item', text: '1. **先**验电', html: '<ol><li><strong>先</strong>验电</li></ol>' },
  {
    name: 'bullets with "-", "•" and "*"',
    text: '- 电容器组\n• SVG\n* 滤波器',
    html: '<ul><li>电容器组</li><li>SVG</li><li>滤波器</li></ul>',
  },
  { name: 'a lone "*" is no bullet', text: '*', html: '<p>*</p>' },
  { name: 'a dash without a blank is no bullet', text: '-5 kV', html: '<p>-5 kV</p>' },
  {
    name: 'lists close each other',
    text: '1. 断开\n2. 验电\n- 挂牌\n3. 接地',
    html: '<ol><li>断开</li><li>验电</li></ol><ul><li>挂牌</li></ul><ol><li>接地</li></ol>',
  },
  {
    name: 'a paragraph closes an open list, an empty line is a break',
    text: '- 甲\n\n结论',
    html: '<ul><li>甲</li></ul><br><p>结论</p>',
  },
  { name: 'headings of three levels', text: '# 一\n##  二\n### 三', html: '<h1>一</h1><h2>二</h2><h3>三</h3>' },
  { name: 'four hashes or none blank after are paragraphs', text: '#### 四\n#五', html: '<p>#### 四</p><p>#五</p>' },
  { name: 'bold inside a heading', text: '## **要点**', html: '<h2><strong>要点</strong></h2>' },
  {
    name: 'a line of backticks is a paragraph',
    text: '```\nconst x = 1;\n```',
    html: '<p>```</p><p>const x = 1;</p><p>```</p>',
  },
  {
    name: 'CR LF and lone CR are line ends; lines are trimmed',
    text: '  甲  \r\n乙\r丙',
    html: '<p>甲</p><p>乙</p><p>丙</p>',
  },
  { name: 'empty text renders nothing', text: '', html: '' },
];

// The one case that changed on purpose: three backticks now open a code block (rich-markdown.test.js).
const NOW_A_CODE_BLOCK = 'a line of backticks is a paragraph';

module.exports = { CASES, NOW_A_CODE_BLOCK };
