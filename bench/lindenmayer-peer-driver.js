// Rewrites a text with the lindenmayer JavaScript library, as a black box to time
// Scrivola's L-system mode against:
//   node lindenmayer-peer-driver.js PEER_FOLDER AXIOM PRODUCTIONS_JSON GENERATIONS
// PEER_FOLDER holds node_modules/lindenmayer (installed outside the repository);
// PRODUCTIONS_JSON maps each predecessor character to its successor, as {"a": "ab"}.
// Prints the final text, and on standard error the seconds the generations took.
"use strict";
const path = require("path");

const [peerFolder, axiom, productionsJson, generationsText] = process.argv.slice(2);
const LSystem = require(path.resolve(peerFolder, "node_modules", "lindenmayer"));

const system = new LSystem({ axiom: axiom, productions: JSON.parse(productionsJson) });
const start = process.hrtime.bigint();
const text = system.iterate(Number(generationsText));
const seconds = Number(process.hrtime.bigint() - start) / 1e9;

process.stdout.write(text);
process.stderr.write("generation seconds: " + seconds + "\n");
