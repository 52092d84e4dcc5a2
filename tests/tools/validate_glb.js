#!/usr/bin/env node
// validate_glb.js - runs the Khronos glTF validator on .glb files.
//
// usage: node validate_glb.js [--allow-info ENTRY,ENTRY...] FILE...
// An ENTRY is an issue code (any pointer) or CODE@REGEX (only infos whose JSON
// pointer matches the regular expression).
// Prints one line per issue ("<severity> <code> <pointer> <message>") and a
// summary line per file ("<file>: errors=E warnings=W infos=I hints=H").
// Exit status 0 when every file has no errors, no warnings and no infos
// outside the allowed list; 1 otherwise; 2 on bad usage or an unreadable file.
'use strict';
const fs = require('fs');
const path = require('path');

function loadValidator() {
    const candidates = [];
    if (process.env.GLTF_VALIDATOR) candidates.push(process.env.GLTF_VALIDATOR);
    candidates.push(path.join(__dirname, '..', '..', 'build', 'third_party', 'node_modules', 'gltf-validator'));
    for (const c of candidates) {
        try { return require(c); } catch (e) { /* next */ }
    }
    console.error('validate_glb: gltf-validator not found (run scripts/setup)');
    process.exit(2);
}

const SEVERITY = ['error', 'warning', 'info', 'hint'];

async function main() {
    const args = process.argv.slice(2);
    const allowed = [];
    const files = [];
    for (let i = 0; i < args.length; ++i) {
        if (args[i] === '--allow-info' && i + 1 < args.length) {
            for (const entry of args[++i].split(',')) {
                if (!entry) continue;
                const at = entry.indexOf('@');
                allowed.push(at < 0 ? { code: entry, pointer: null }
                                    : { code: entry.slice(0, at), pointer: new RegExp(entry.slice(at + 1)) });
            }
        } else {
            files.push(args[i]);
        }
    }
    if (files.length === 0) {
        console.error('usage: node validate_glb.js [--allow-info ENTRY,...] FILE...');
        process.exit(2);
    }
    const validator = loadValidator();
    let ok = true;
    for (const file of files) {
        let bytes;
        try { bytes = fs.readFileSync(file); } catch (e) {
            console.error(`validate_glb: cannot read ${file}`);
            process.exit(2);
        }
        let report;
        try {
            report = await validator.validateBytes(new Uint8Array(bytes), { uri: path.basename(file), maxIssues: 0 });
        } catch (e) {
            console.log(`error VALIDATOR_FAILED - ${e}`);
            ok = false;
            continue;
        }
        const issues = report.issues;
        for (const m of issues.messages) {
            console.log(`${SEVERITY[m.severity] || m.severity} ${m.code} ${m.pointer || '-'} ${m.message}`);
            const pointer = m.pointer || '';
            const isAllowed = allowed.some((a) => a.code === m.code && (!a.pointer || a.pointer.test(pointer)));
            if (m.severity === 2 && !isAllowed) ok = false;
        }
        console.log(`${file}: errors=${issues.numErrors} warnings=${issues.numWarnings} infos=${issues.numInfos} hints=${issues.numHints}`);
        if (issues.numErrors !== 0 || issues.numWarnings !== 0) ok = false;
    }
    process.exit(ok ? 0 : 1);
}

main();
