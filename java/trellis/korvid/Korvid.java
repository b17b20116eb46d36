package trellis.korvid;

/** Runs Korscript contracts through the native library libkorvid. */
public final class Korvid {
  static {
    System.loadLibrary("korvid");
  }

  private Korvid() {}

  /**
   * Runs a contract and returns what it printed (the empty string when nothing). An empty
   * conf, keys or data stands for none.
   */
  public static native String korvid(String script, String conf, String keys, String data);
}
