// Packs the web edition: OUT/zanfly.html (one file with the module, its WebAssembly, the
// worklet's synthesiser module, the page's script and the worklet inside, opened from disk or
// any host) and OUT/site/ (the same as separate files for a static host); OUT-test/ beside it
// holds both again with the page's test hooks, which the shipped page leaves out.
// Usage: node pack.mjs GLUE.js MODULE.wasm SYNTHESISER.wasm OUT
import {readFileSync, writeFileSync, mkdirSync, copyFileSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const [glue, wasm, synthesiser, out] = process.argv.slice(2);
if (!glue || !wasm || !synthesiser || !out) {
  console.error('usage: node pack.mjs GLUE.js MODULE.wasm SYNTHESISER.wasm OUT');
  process.exit(2);
}

const read = (path) => readFileSync(path, 'utf8');
const shell = read(join(here, 'shell.html'));
const fullPage = read(join(here, 'page.js'));
const worklet = read(join(here, 'speaker_worklet.js'));
const glueText = read(glue);
const marker = '<!--ZANFLY_SCRIPTS-->';
if (!shell.includes(marker)) throw new Error('shell.html has no ' + marker);

// The page's script without the lines from "// zanfly-test-begin" to "// zanfly-test-end".
function withoutTestHooks(text) {
  const kept = text.replace(/^[ \t]*\/\/ zanfly-test-begin\n[\s\S]*?^[ \t]*\/\/ zanfly-test-end\n/gm,
                            '');
  if (/zanfly-test-|zanflyTest/.test(kept)) throw new Error('page.js: unpaired test markers');
  return kept;
}

// A script's text inside <script> must not close the element.
function inline(text, what) {
  if (/<\/script/i.test(text)) throw new Error(what + ' holds "</script"');
  return '<script>\n' + text + '\n</script>';
}

function write(dir, page) {
  const one = [
    inline('var zanflyWorkletSource = ' + JSON.stringify(worklet).replace(/<\//g, '<\\/') + ';\n' +
           'var zanflySynthesiserBase64 = "' + readFileSync(synthesiser).toString('base64') +
           '";\nvar zanflyWasmBase64 = "' + readFileSync(wasm).toString('base64') + '";', 'data'),
    inline(glueText, 'module script'),
    inline(page, 'page script'),
  ].join('\n');
  mkdirSync(dir, {recursive: true});
  writeFileSync(join(dir, 'zanfly.html'), shell.replace(marker, () => one));

  const site = join(dir, 'site');
  mkdirSync(site, {recursive: true});
  writeFileSync(join(site, 'index.html'), shell.replace(marker, () =>
    '<script src="zanfly_web.js"></script>\n<script src="page.js"></script>'));
  copyFileSync(glue, join(site, 'zanfly_web.js'));
  copyFileSync(wasm, join(site, 'zanfly_web.wasm'));
  copyFileSync(synthesiser, join(site, 'zanfly_speaker.wasm'));
  writeFileSync(join(site, 'page.js'), page);
  writeFileSync(join(site, 'speaker_worklet.js'), worklet);
}

write(out, withoutTestHooks(fullPage));
write(out + '-test', fullPage);
