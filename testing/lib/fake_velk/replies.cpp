/*
 * Supplies the fixed Markdown texts that the fake server hands out as stored or streamed assistant
 * replies, plus a generator for long replies of any size. Each fixed text is a function-local
 * static that is built on the first call and returned by const reference, so every caller shares
 * one instance that lives until the program ends. long_reply instead builds a new string on each
 * call, cycling through four block shapes by paragraph number.
 */
#include "fake_velk/replies.hpp"

#include <fmt/format.h>

namespace ordyn_testing::fake_velk {

const std::string& tour_reply() {
    // The raw literal uses the MD delimiter, so only the sequence )MD" ends it. That lets the text
    // carry backtick fences, quotes and the Rust r#"…"# form unescaped. A function-local static is
    // initialised once even under concurrent first calls.
    static const std::string text = R"MD(# What this deployment can do

Here is a short tour of the **acme-prod** deployment and the tools I can use on your behalf.

## Collections at a glance

| Collection | Records | Last write | Owner |
|---|---:|---|---|
| `customers` | 12,480 | 2025-05-12 08:41 | sales |
| `orders` | 98,215 | 2025-05-12 09:02 | billing |
| `tickets` | 3,377 | 2025-05-11 17:55 | support |
| `inventory` | 640 | 2025-05-10 12:00 | ops |

> [!NOTE]
> Record counts are refreshed every five minutes, so they may lag a little behind.

> [!WARNING]
> The `orders` collection has no index on `created_at`; range queries on it scan every record.

## Querying from code

A Rust client reads the newest orders like this:

```rust
use ordyn::Client;

#[tokio::main]
async fn main() -> anyhow::Result<()> {
    let client = Client::connect("https://acme-prod.ordyn.example").await?;
    let orders = client
        .collection("orders")
        .find(r#"{"status": "open"}"#)
        .limit(20)
        .await?;
    for order in orders {
        println!("{} {}", order.id, order.total);
    }
    Ok(())
}
```

The same in Python:

```python
from ordyn import Client

client = Client("https://acme-prod.ordyn.example")
for order in client.collection("orders").find({"status": "open"}, limit=20):
    print(order["id"], order["total"])
```

And a C++ service that only counts them:

```cpp
#include <iostream>
#include "ordyn/client.hpp"

int main() {
    ordyn::Client client{"https://acme-prod.ordyn.example"};
    const auto n = client.collection("orders").count({{"status", "open"}});
    std::cout << n << " open orders\n";
}
```

The stored function behind the nightly report, as JSON:

```json
{
  "label": "nightly_report",
  "schedule": "0 2 * * *",
  "collections": ["orders", "customers"],
  "notify": { "channel": "#ops", "on_failure": true }
}
```

> [!IMPORTANT]
> The report reads `customers` too: a change to its fields needs the function updated in the same release.

Run it by hand with:

```bash
ordyn functions invoke nightly_report --deployment acme-prod --dry-run
```

> [!CAUTION]
> Without `--dry-run` the report is sent to every subscriber at once.

## How a request travels

```mermaid
flowchart LR
    A[Chat message] --> B{Needs a tool?}
    B -- yes --> C[Ask for approval]
    C --> D[Run on your machine]
    D --> E[Result back to the agent]
    B -- no --> F[Reply]
    E --> F
```

> [!TIP]
> Tools that only read (listing a folder, reading a file) can be allowed once and for all in **Manage → Permissions**.

## Next steps

- [x] Connect to the deployment
- [x] Load the collections
- [ ] Add an index on `orders.created_at`
- [ ] Review the failing webhook

See the [collections guide](https://docs.example.com/guide/collections) and the [API reference](https://docs.example.com/api) for details.
)MD";
    // The reference stays valid for the rest of the program because it refers to the static, never
    // to a temporary.
    return text;
}

const std::string& tiers_reply() {
    // Same pattern as tour_reply: built once, shared by reference.
    static const std::string text = R"MD(## Deployment tiers compared

| Tier | vCPU | Memory | Storage | Nodes | Price / month |
|---|---:|---:|---:|:---:|---:|
| `starter` | 1 | 2 GiB | 20 GB | 1 | $19 |
| `standard` | 2 | 8 GiB | 100 GB | 1–3 | $89 |
| `performance` | 8 | 32 GiB | 500 GB | 3–9 | $420 |
| `dedicated` | 32 | 128 GiB | 2 TB | 3–32 | on request |

**Short version:** `acme-prod` runs on *standard* with two nodes and sits at about 40 % CPU at peak, so there is room before the next tier.

> [!IMPORTANT]
> Moving between tiers restarts every node once; schedule it outside business hours.

1. Take a backup first (Deployments → Backups).
2. Upgrade the staging deployment and run the smoke tests.
3. Upgrade production.
)MD";
    return text;
}

const std::string& diagram_reply() {
    // The literal starts on the next line, so the text begins directly with its first sentence and
    // has no leading newline.
    static const std::string text =
        R"MD(This is how signing in works, from the device code to the chat:

```mermaid
sequenceDiagram
    participant U as You
    participant A as App
    participant I as Identity provider
    participant V as Velk server
    A->>I: ask for a device code
    I-->>A: user code + verification page
    U->>I: approve in the browser
    A->>I: poll for the token
    I-->>A: access token
    A->>V: sign in with the token
    V-->>A: session token
```

The app polls no faster than every five seconds, and a little slower whenever the provider asks it to.

> [!CAUTION]
> The session token is stored in `session.json`, readable by you alone. Signing out deletes it.
)MD";
    return text;
}

const std::string& self_link_reply() {
    // The first link's label and target are the same address, and the second address is followed
    // straight by a question mark; the text keeps both exactly as written.
    static const std::string text = R"MD(The service pages you asked about:

- The landing page is [https://example.com](https://example.com).
- Have you checked https://docs.example.com?

Both are public and need no sign-in.
)MD";
    return text;
}

const std::string& streamed_reply() {
    // One text holds a table, a fenced command block and an alert, so a single ordinary streamed
    // turn contains several block kinds.
    static const std::string text = R"MD(Sure. Here is what I found for **acme-prod**:

| Check | Result |
|---|---|
| Nodes | 2 running |
| Last backup | 2025-05-12 02:00 |
| Failing webhooks | 1 (`order-paid`) |

```bash
ordyn deployments status acme-prod
```

> [!NOTE]
> The failing webhook answers 502; its receiver may be down.

Anything else you want me to look at?
)MD";
    return text;
}

// Emits one block per paragraph number from 1 to paragraphs, each followed by a blank line. Zero
// or a negative count gives only the heading and the closing line. For example, 4 gives prose, a
// table, a code block and then "## Part 4".
std::string long_reply(int paragraphs) {
    std::string out = "# A long answer\n\n";
    for (int i = 1; i <= paragraphs; ++i) {
        // Because counting starts at 1, the cycle runs prose, table, code, heading, so the first
        // heading comes at the 4th block and later ones at every multiple of 4.
        switch (i % 4) {
            case 0:
                // Only multiples of 4 reach this case, so the ordinal reads 4th, 8th, 12th and so
                // on.
                out += fmt::format(
                    "## Part {}\n\nThe {}th step checks the indexes of every collection and "
                    "reports the ones that are never used by a query in the last week.\n\n",
                    i, i);
                break;
            case 1:
                out += fmt::format(
                    "Paragraph {}: records are read in pages of twenty, each page asked for "
                    "only when the one before it is on screen, so memory stays flat.\n\n",
                    i);
                break;
            case 2:
                // Row values are derived from i. For i = 2 the row shows 274 records and 6 ms; for
                // i = 6 it shows 822 and 18.
                out += fmt::format("| step | records | ms |\n|---|---:|---:|\n| {} | {} | {} |\n\n",
                                   i, i * 137, i * 3);
                break;
            default:
                // The loop bound in the generated code is the paragraph number, so each code block
                // differs from the others.
                out +=
                    fmt::format("```python\nfor page in range({}):\n    fetch(page)\n```\n\n", i);
                break;
        }
    }
    // Always appended, so the output ends with exactly one newline after the closing sentence.
    out += "That is the whole answer.\n";
    return out;
}

}  // namespace ordyn_testing::fake_velk
