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
    String contract = args.length > 0 ? args[0] : "Given nothing\nThen print the string 'hello'\n";
    String first = Korvid.korvid(contract, seed, "", "");
    String second = Korvid.korvid(contract, seed, "", "");
    check("a seeded contract gives the same output twice", first.equals(second));
    if (args.length > 1) check("the contract prints " + args[1], first.equals(args[1]));
    check("an empty script prints nothing", Korvid.korvid("", "", "", "").isEmpty());
    check("a rejected configuration prints nothing", Korvid.korvid(contract, "d", "", "").isEmpty());
    System.exit(failures == 0 ? 0 : 1);
  }
}
