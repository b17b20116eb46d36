package trellis.korvid;

/** Runs the native entry point from a real JVM; exits non-zero on the first failure. */
public final class KorvidTest {
  private static int failures = 0;

  private static void check(String what, boolean ok) {
    System.out.println((ok ? "ok   " : "FAIL ") + what);
    if (!ok) failures++;
  }

  public static void main(String[] args) {
    String seed = "rngseed=hex:" + "00".repeat(64);
    String contract = "Given nothing\nThen print the string 'hello'\n";
    String first = Korvid.korvid(contract, seed, "", "");
    check("a contract prints its result", first.equals("{\"output\":[\"hello\"]}\n"));
    String random = "Given nothing\nWhen I create the random object of '16' bytes\n"
        + "Then print the 'random object'\n";
    String a = Korvid.korvid(random, seed, "", "");
    String b = Korvid.korvid(random, seed, "", "");
    check("a seeded contract gives the same output twice", !a.isEmpty() && a.equals(b));
    check("an empty script prints nothing", Korvid.korvid("", "", "", "").isEmpty());
    check("a failing contract prints nothing", Korvid.korvid("Given nonsense", "", "", "").isEmpty());
    String data = "{\"name\":\"korvid\"}";
    String read = Korvid.korvid("Given I have a 'string' named 'name'\nThen print the 'name'\n",
        "", "", data);
    check("data reaches the contract", read.equals("{\"name\":\"korvid\"}\n"));
    check("a rejected configuration prints nothing", Korvid.korvid(contract, "d", "", "").isEmpty());
    System.exit(failures == 0 ? 0 : 1);
  }
}
