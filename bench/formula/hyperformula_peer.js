// The HyperFormula peer of the formula benchmark: builds each sheet of a .json written by
// make_formula_sheets.py (which computes every formula) and prints the time and the same
// digest of the formula results as formula_sheets_bench.
//
// usage: node hyperformula_peer.js RUNS FILE.json...   (hyperformula resolvable from NODE_PATH)
// Prints one line per file: name, build s (median of RUNS), digest.
'use strict';
const fs = require('fs');
const path = require('path');
const { HyperFormula } = require('hyperformula');

// A number as C's printf("%.10g") writes it.
function g10(x) {
  const text = x !== 0 && Math.abs(x) < 1e-4 ? x.toExponential(9) : x.toPrecision(10);
  let [mantissa, exponent] = text.split('e');
  if (mantissa.includes('.')) mantissa = mantissa.replace(/0+$/, '').replace(/\.$/, '');
  if (exponent === undefined) return mantissa;
  const sign = exponent[0] === '-' ? '-' : '+';
  const digits = exponent.replace(/^[+-]/, '');
  return `${mantissa}e${sign}${digits.padStart(2, '0')}`;
}

const runs = Math.max(1, parseInt(process.argv[2], 10) || 1);
for (const file of process.argv.slice(3)) {
  const sheets = JSON.parse(fs.readFileSync(file, 'utf8'));
  const times = [];
  let hf = null;
  for (let r = 0; r < runs; r++) {
    if (hf) hf.destroy();
    const t0 = process.hrtime.bigint();
    hf = HyperFormula.buildFromSheets(sheets, { licenseKey: 'gpl-v3', maxRows: 1048576, useColumnIndex: true });
    times.push(Number(process.hrtime.bigint() - t0) / 1e9);
  }
  times.sort((a, b) => a - b);
  const id = hf.getSheetId('Data');
  const grid = sheets.Data;
  let sum = 0, truths = 0, texts = 0, errors = 0;
  for (let row = 0; row < grid.length; row++) {
    for (let col = 0; col < grid[row].length; col++) {
      const cell = grid[row][col];
      if (typeof cell !== 'string' || !cell.startsWith('=')) continue;
      const v = hf.getCellValue({ sheet: id, row, col });
      if (typeof v === 'number') sum += v;
      else if (typeof v === 'boolean') truths += v ? 1 : 0;
      else if (typeof v === 'string') texts++;
      else if (v !== null && typeof v === 'object') errors++;
    }
  }
  const name = path.basename(file, '.json') + '.xlsx';
  console.log(`${name}\t${times[Math.floor(times.length / 2)].toFixed(3)}\t` +
              `sum=${g10(sum)} true=${truths} text=${texts} errors=${errors}`);
}
