// Runs a Tracery grammar with the Tracery JavaScript library, as a black box to time
// Scrivola against: node tracery-peer-driver.js PEER_FOLDER GRAMMAR.json COUNT
// PEER_FOLDER holds node_modules/tracery-grammar (installed outside the repository).
// Prints COUNT texts, one per line, and on standard error the seconds the texts took.
"use strict";
const fs = require("fs");
const path = require("path");

const [peerFolder, grammarFile, countText] = process.argv.slice(2);
const tracery = require(path.resolve(peerFolder, "node_modules", "tracery-grammar"));

const grammar = tracery.createGrammar(JSON.parse(fs.readFileSync(grammarFile, "utf8")));
grammar.addModifiers(tracery.baseEngModifiers);

const count = Number(countText);
const texts = [];
const start = process.hrtime.bigint();
for (let i = 0; i < count; i++) {
    grammar.clearState();
    texts.push(grammar.flatten("#origin#"));
}
const seconds = Number(process.hrtime.bigint() - start) / 1e9;

process.stdout.write(texts.join("\n") + "\n");
process.stderr.write("expansion seconds: " + seconds + "\n");
