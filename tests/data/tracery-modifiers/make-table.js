// Writes modifiers.json: what the Tracery JavaScript library makes of each word
// under each of its English modifiers. Scrivola's Tracery runner is checked
// against this table (tests/engines/TraceryTest.cpp).
// Run: node make-table.js PEER_FOLDER > modifiers.json
// PEER_FOLDER holds node_modules/tracery-grammar, installed outside the repository.
"use strict";
const path = require("path");

const tracery = require(path.resolve(process.argv[2], "node_modules", "tracery-grammar"));
const write = (text) => process.stdout.write(text);
console.log = () => {}; // the library logs as it works; only the table goes out

// Words chosen to reach every branch of the rules: endings in s, sh, ch, x, z, h
// and y (after a vowel, a consonant, or alone), e, vowels and capitals first, the
// "u?i" exception of the article, several words, other spaces, punctuation and
// letters beyond ASCII.
const words = [
    "cat", "bus", "dish", "church", "box", "quiz", "month", "city", "key", "boy", "y", "Y",
    "day", "bAy", "sky", "bake", "cry", "play", "walk", "apple", "Apple", "umbrella", "user",
    "euro", "hour", "unicorn", "Unicorn", "UNIT", "union", "uni", "ui", "u", "ice", "one", "ABC def",
    "hello world", "the  big dog", "x_y z", "don't stop", "3rd time", "o'neil", "hi there-you",
    "a\tb", "BAKE", "CITY", "BUS", "run; fast", "go.", "wait,", "stop!", "it;", "élan vital",
    "été", "Éclair", "ßa", "", " lead"
];
const modifiers = ["capitalize", "capitalizeAll", "s", "a", "ed", "firstS"];

const table = words.map((word) => {
    const results = {};
    for (const modifier of modifiers) {
        const grammar = tracery.createGrammar({ origin: "#w." + modifier + "#", w: word });
        grammar.addModifiers(tracery.baseEngModifiers);
        results[modifier] = grammar.flatten("#origin#");
    }
    return { word, results };
});

write(JSON.stringify({ modifiers, table }, null, 1) + "\n");
