// Packs the web edition: OUT/zanfly.html (one file with the module, its WebAssembly, the
// page's script and the worklet inside, opened from disk or any host) and OUT/site/ (the same
// as separate files for a static host). Usage: node pack.mjs GLUE.js MODULE.wasm OUT
import {readFileSync, writeFileSync, mkdirSync, copyFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [glue, wasm, out] = process.argv.slice(2);
if (!glue || !wasm || !out) {
  console.error('usage: node pack.mjs GLUE.js MODULE.wasm OUT');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
const shell = read(join(here, 'shell.html'));
const page = read(join(here, 'page.js'));
const worklet = read(join(here, 'speaker_worklet.js'));
const glueText = read(glue);
const marker = '<!--ZANFLY_SCRIPTS-->';
if (!shell.includes(marker)) throw new Error('shell.html has no ' + marker);

// A script's text inside <script> must not close the element.
function inline(text, what) {
  if (/<\/script/i.test(text)) throw new Error(what + ' holds "</script"');
  return '<script>\n' + text + '\n</script>';
}

const one = [
  inline('var zanflyWorkletSource = ' + JSON.stringify(worklet).replace(/<\//g, '<\\/') + ';\n' +
         'var zanflyWasmBase64 = "' + readFileSync(wasm).toString('base64') + '";', 'data'),
  inline(glueText, 'module script'),
  inline(page, 'page script'),
].join('\n');
mkdirSync(out, {recursive: true});
writeFileSync(join(out, 'zanfly.html'), shell.replace(marker, () => one));

const site = join(out, 'site');
mkdirSync(site, {recursive: true});
writeFileSync(join(site, 'index.html'), shell.replace(marker, () =>
  '<script src="zanfly_web.js"></script>\n<script src="page.js"></script>'));
copyFileSync(glue, join(site, 'zanfly_web.js'));
copyFileSync(wasm, join(site, 'zanfly_web.wasm'));
writeFileSync(join(site, 'page.js'), page);
writeFileSync(join(site, 'speaker_worklet.js'), worklet);
