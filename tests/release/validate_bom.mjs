// node validate_bom.mjs FILE...
// Validates each CycloneDX 1.6 JSON document with the CycloneDX library's strict JSON validation
// (@cyclonedx/cyclonedx-library's Validation.JsonStrictValidator: the schema, with no properties beyond it,
// and the formats), offline, from the packages package-lock.json pins (npm ci in this folder). Prints each
// fault and exits with 1 if any document is not valid.
import { readFileSync } from 'node:fs'
import * as CDX from '@cyclonedx/cyclonedx-library'

const validator = new CDX.Validation.JsonStrictValidator(CDX.Spec.Version.v1dot6)
let invalid = 0
for (const file of process.argv.slice(2)) {
  const errors = await validator.validate(readFileSync(file, 'utf-8'))
  if (errors === null) {
    console.log(`${file}: valid CycloneDX 1.6 JSON (strict)`)
  } else {
    invalid += 1
    for (const error of [].concat(errors)) {
      console.log(`${file}: INVALID at ${error.instancePath || '/'}: ${error.message} ${JSON.stringify(error.params ?? {})}`)
    }
  }
}
process.exit(invalid > 0 || process.argv.length < 3 ? 1 : 0)
